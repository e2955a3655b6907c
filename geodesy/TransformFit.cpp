#include "geodesy/TransformFit.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "geodesy/TargetSystem.h"
#include "table/CellText.h"

namespace vormelin {

namespace {

constexpr double kArcSecondsPerRadian = 180.0 * 3600.0 / std::numbers::pi;

// The least-squares solution of A u = b by Householder QR, A with m rows of
// n columns (row-major). nullopt when A has not full column rank: its
// columns, each scaled to unit length, leave a pivot below 1e-9.
std::optional<std::vector<double>> solveLeastSquares(std::vector<double> A, std::vector<double> b, int n)
{
    const int m = static_cast<int>(b.size());
    auto at = [&](int i, int j) -> double& { return A[static_cast<std::size_t>(i) * n + j]; };
    std::vector<double> columnScale(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        double norm = 0;
        for (int i = 0; i < m; ++i)
            norm += at(i, j) * at(i, j);
        norm = std::sqrt(norm);
        if (!(norm > 0))
            return std::nullopt;
        columnScale[j] = norm;
        for (int i = 0; i < m; ++i)
            at(i, j) /= norm;
    }
    for (int k = 0; k < n; ++k) {
        double norm = 0;
        for (int i = k; i < m; ++i)
            norm += at(i, k) * at(i, k);
        norm = std::sqrt(norm);
        if (!(norm > 1e-9))
            return std::nullopt;
        const double alpha = at(k, k) > 0 ? -norm : norm;
        std::vector<double> v(static_cast<std::size_t>(m - k));
        for (int i = k; i < m; ++i)
            v[i - k] = at(i, k);
        v[0] -= alpha;
        double vv = 0;
        for (const double x : v)
            vv += x * x;
        if (vv > 0) {
            for (int j = k; j < n; ++j) {
                double dot = 0;
                for (int i = k; i < m; ++i)
                    dot += v[i - k] * at(i, j);
                const double f = 2 * dot / vv;
                for (int i = k; i < m; ++i)
                    at(i, j) -= f * v[i - k];
            }
            double dot = 0;
            for (int i = k; i < m; ++i)
                dot += v[i - k] * b[i];
            const double f = 2 * dot / vv;
            for (int i = k; i < m; ++i)
                b[i] -= f * v[i - k];
        }
    }
    std::vector<double> u(static_cast<std::size_t>(n));
    for (int k = n - 1; k >= 0; --k) {
        double sum = b[k];
        for (int j = k + 1; j < n; ++j)
            sum -= at(k, j) * u[j];
        u[k] = sum / at(k, k);
    }
    for (int j = 0; j < n; ++j)
        u[j] /= columnScale[j];
    return u;
}

// The fit's parameters must be ones the conversion takes, or the printed
// option would only be refused there (or carry the points to no place).
std::optional<FitError> beyondTheirRange(const Result<void, std::string>& checked)
{
    if (checked)
        return std::nullopt;
    return FitError{"the common points come to parameters that no conversion takes (" + checked.error()
                    + "): check that the points are the same places in both systems, northing and easting not "
                      "swapped"};
}

std::string pointCount(std::size_t n)
{
    return wholeNumberText(static_cast<std::int64_t>(n)) + (n == 1 ? " common point" : " common points");
}

}  // namespace

Result<FourParameterFit, FitError> fitFourParameters(const std::vector<PlanePair>& pairs)
{
    const std::size_t n = pairs.size();
    if (n < 2)
        return fail(FitError{"four parameters need at least 2 common points; there " + std::string(n == 1 ? "is " : "are ")
                             + (n == 0 ? "none" : pointCount(n))});
    // About the centroids, a similarity has a closed form.
    double xc = 0, yc = 0, xt = 0, yt = 0;
    for (const PlanePair& p : pairs) {
        xc += p.from.northing;
        yc += p.from.easting;
        xt += p.to.northing;
        yt += p.to.easting;
    }
    const double count = static_cast<double>(n);
    xc /= count;
    yc /= count;
    xt /= count;
    yt /= count;
    double suu = 0, sa = 0, sb = 0;
    for (const PlanePair& p : pairs) {
        const double u = p.from.northing - xc, v = p.from.easting - yc;
        const double X = p.to.northing - xt, Y = p.to.easting - yt;
        suu += u * u + v * v;
        sa += u * X + v * Y;
        sb += u * Y - v * X;
    }
    if (!(suu > 1e-6 * count))
        return fail(FitError{"the common points all lie on one spot (within a millimetre); four parameters need two "
                             "points apart, the further apart the better"});
    const double a = sa / suu, b = sb / suu;
    FourParameterFit fit;
    fit.parameters.angleSeconds = std::atan2(b, a) * kArcSecondsPerRadian;
    fit.parameters.scalePpm = (std::hypot(a, b) - 1) * 1e6;
    fit.parameters.dX = xt - (a * xc - b * yc);
    fit.parameters.dY = yt - (b * xc + a * yc);
    if (auto error = beyondTheirRange(checkFourParameters(fit.parameters)))
        return fail(std::move(*error));
    double sum = 0;
    for (const PlanePair& p : pairs) {
        const PlanePoint t = applyFourParameters(fit.parameters, p.from);
        const PlanePoint v{p.to.northing - t.northing, p.to.easting - t.easting};
        fit.residuals.push_back(v);
        sum += v.northing * v.northing + v.easting * v.easting;
    }
    fit.rms = std::sqrt(sum / count);
    return fit;
}

Result<SevenParameterFit, FitError> fitSevenParameters(const std::vector<CartesianPair>& pairs,
                                                       RotationConvention convention)
{
    const std::size_t n = pairs.size();
    if (n < 3)
        return fail(FitError{"seven parameters need at least 3 common points; there " + std::string(n == 1 ? "is " : "are ")
                             + (n == 0 ? "none" : pointCount(n))});
    Cartesian c1, c2;
    for (const CartesianPair& p : pairs) {
        c1 = {c1.x + p.from.x, c1.y + p.from.y, c1.z + p.from.z};
        c2 = {c2.x + p.to.x, c2.y + p.to.y, c2.z + p.to.z};
    }
    const double count = static_cast<double>(n);
    c1 = {c1.x / count, c1.y / count, c1.z / count};
    c2 = {c2.x / count, c2.y / count, c2.z / count};

    // About the centroids, target − c2 = T' + a·d + q × d with d = source − c1,
    // a = 1 + s and q = a·r: linear in (T', a, q), so one solve is exact.
    std::vector<double> A, b;
    for (const CartesianPair& p : pairs) {
        const double dx = p.from.x - c1.x, dy = p.from.y - c1.y, dz = p.from.z - c1.z;
        A.insert(A.end(), {1, 0, 0, dx, 0, dz, -dy});
        A.insert(A.end(), {0, 1, 0, dy, -dz, 0, dx});
        A.insert(A.end(), {0, 0, 1, dz, dy, -dx, 0});
        b.insert(b.end(), {p.to.x - c2.x, p.to.y - c2.y, p.to.z - c2.z});
    }
    const auto u = solveLeastSquares(std::move(A), std::move(b), 7);
    if (!u)
        return fail(FitError{"the common points lie on one line (or on one spot), so the rotation about it is not "
                             "determined; seven parameters need three points that span a triangle"});
    const double a = (*u)[3];
    const Cartesian q{(*u)[4], (*u)[5], (*u)[6]};
    // T = c2 + T' − a·c1 − q × c1.
    const Cartesian qc{q.y * c1.z - q.z * c1.y, q.z * c1.x - q.x * c1.z, q.x * c1.y - q.y * c1.x};
    SevenParameters pv;
    pv.convention = RotationConvention::positionVector;
    pv.tx = c2.x + (*u)[0] - a * c1.x - qc.x;
    pv.ty = c2.y + (*u)[1] - a * c1.y - qc.y;
    pv.tz = c2.z + (*u)[2] - a * c1.z - qc.z;
    pv.rx = q.x / a * kArcSecondsPerRadian;
    pv.ry = q.y / a * kArcSecondsPerRadian;
    pv.rz = q.z / a * kArcSecondsPerRadian;
    pv.scalePpm = (a - 1) * 1e6;

    SevenParameterFit fit;
    fit.parameters = withConvention(pv, convention);
    if (auto error = beyondTheirRange(checkSevenParameters(fit.parameters)))
        return fail(std::move(*error));
    double sum = 0;
    for (const CartesianPair& p : pairs) {
        const Cartesian t = applySevenParameters(fit.parameters, p.from);
        const Cartesian v{p.to.x - t.x, p.to.y - t.y, p.to.z - t.z};
        fit.residuals.push_back(v);
        sum += v.x * v.x + v.y * v.y + v.z * v.z;
    }
    fit.rms = std::sqrt(sum / count);
    return fit;
}

}  // namespace vormelin
