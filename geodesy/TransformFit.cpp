#include "geodesy/TransformFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "geodesy/LeastSquares.h"
#include "geodesy/TargetSystem.h"
#include "table/CellText.h"

namespace vormelin {

std::optional<LeastSquares> solveLeastSquares(std::vector<double> A, std::vector<double> b, int n)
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
    // (AᵀA)⁻¹ = S⁻¹ R⁻¹ R⁻ᵀ S⁻¹, R the triangle left in A, S the column scales.
    std::vector<double> Rinv(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) {
        Rinv[static_cast<std::size_t>(j) * n + j] = 1 / at(j, j);
        for (int i = j - 1; i >= 0; --i) {
            double sum = 0;
            for (int k = i + 1; k <= j; ++k)
                sum += at(i, k) * Rinv[static_cast<std::size_t>(k) * n + j];
            Rinv[static_cast<std::size_t>(i) * n + j] = -sum / at(i, i);
        }
    }
    std::vector<double> Q(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int k = std::max(i, j); k < n; ++k)
                sum += Rinv[static_cast<std::size_t>(i) * n + k] * Rinv[static_cast<std::size_t>(j) * n + k];
            Q[static_cast<std::size_t>(i) * n + j] = sum / (columnScale[i] * columnScale[j]);
        }
    }
    return LeastSquares{std::move(u), std::move(Q)};
}

void noteSpread(const std::vector<std::pair<double, double>>& points, FitCheck& check)
{
    const double n = static_cast<double>(points.size());
    double cx = 0, cy = 0;
    for (const auto& [x, y] : points) {
        cx += x;
        cy += y;
    }
    cx /= n;
    cy /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].first - cx, dy = points[i].second - cy;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
        for (std::size_t j = i + 1; j < points.size(); ++j)
            check.extentMetres = std::max(check.extentMetres, std::hypot(points[i].first - points[j].first,
                                                                         points[i].second - points[j].second));
    }
    // The eigenvalues of the 2 × 2 scatter matrix.
    const double mean = (sxx + syy) / 2, d = std::hypot((sxx - syy) / 2, sxy);
    check.widestSpreadMetres = std::sqrt(std::max(0.0, mean + d) / n);
    check.narrowestSpreadMetres = std::sqrt(std::max(0.0, mean - d) / n);
}

namespace {

constexpr double kArcSecondsPerRadian = 180.0 * 3600.0 / std::numbers::pi;

// Three standard errors of point i's left-out residual (see FitCheck), from
// the fit to the others: its sum of squared residuals and redundancy.
std::optional<double> leftOutLimit(const std::vector<std::pair<double, double>>& ground, std::size_t i,
                                   double othersSumOfSquares, int othersRedundancy)
{
    if (othersRedundancy <= 0)
        return std::nullopt;
    const double others = static_cast<double>(ground.size() - 1);
    double cx = 0, cy = 0;
    for (std::size_t k = 0; k < ground.size(); ++k) {
        if (k != i) {
            cx += ground[k].first / others;
            cy += ground[k].second / others;
        }
    }
    double sum = 0;
    for (std::size_t k = 0; k < ground.size(); ++k) {
        if (k != i)
            sum += (ground[k].first - cx) * (ground[k].first - cx) + (ground[k].second - cy) * (ground[k].second - cy);
    }
    const double r2 = (ground[i].first - cx) * (ground[i].first - cx) + (ground[i].second - cy) * (ground[i].second - cy);
    const double sigma0 = std::sqrt(othersSumOfSquares / othersRedundancy);
    return 3 * sigma0 * std::sqrt(1 + 1 / others + (sum > 0 ? r2 / sum : 0));
}

// σ₀ and the outliers once the residuals and left-out residuals are in.
void finishCheck(FitCheck& check, double sumOfSquares)
{
    if (check.redundancy > 0)
        check.sigma0 = std::sqrt(sumOfSquares / check.redundancy);
    check.outlier.assign(check.leftOut.size(), false);
    for (std::size_t i = 0; i < check.leftOut.size(); ++i) {
        const auto& v = check.leftOut[i];
        const auto& limit = check.leftOutLimit[i];
        if (v && limit) {
            const double size = std::hypot(v->northing, v->easting);
            check.outlier[i] = size > *limit && size > kOutlierFloorMetres;
        }
    }
}

std::string metresText(double metres)
{
    const double r = std::round(metres * 1000) / 1000;
    return planeText(r == 0 ? 0.0 : r);
}

std::string wholeMetres(double metres)
{
    return wholeNumberText(static_cast<std::int64_t>(std::llround(metres)));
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

namespace {

// The fits alone, without their checks.
Result<FourParameterFit, FitError> solveFourParameters(const std::vector<PlanePair>& pairs)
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

struct SevenParameterSolution {
    SevenParameterFit fit;
    std::vector<double> cofactor;  // of (T', a, q) about the source centroid
    Cartesian sourceCentroid;
};

Result<SevenParameterSolution, FitError> solveSevenParameters(const std::vector<CartesianPair>& pairs,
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
    const auto solved = solveLeastSquares(std::move(A), std::move(b), 7);
    if (!solved)
        return fail(FitError{"the common points lie on one line (or on one spot), so the rotation about it is not "
                             "determined; seven parameters need three points that span a triangle"});
    const std::vector<double>& u = solved->u;
    const double a = u[3];
    const Cartesian q{u[4], u[5], u[6]};
    // T = c2 + T' − a·c1 − q × c1.
    const Cartesian qc{q.y * c1.z - q.z * c1.y, q.z * c1.x - q.x * c1.z, q.x * c1.y - q.y * c1.x};
    SevenParameters pv;
    pv.convention = RotationConvention::positionVector;
    pv.tx = c2.x + u[0] - a * c1.x - qc.x;
    pv.ty = c2.y + u[1] - a * c1.y - qc.y;
    pv.tz = c2.z + u[2] - a * c1.z - qc.z;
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
    return SevenParameterSolution{std::move(fit), solved->cofactor, c1};
}

// The horizontal (north, east) part of a small geocentric vector at the
// place of p.
PlanePoint horizontalAt(Cartesian p, Cartesian v) noexcept
{
    const double L = std::atan2(p.y, p.x), B = std::atan2(p.z, std::hypot(p.x, p.y));
    const double north = -std::sin(B) * std::cos(L) * v.x - std::sin(B) * std::sin(L) * v.y + std::cos(B) * v.z;
    const double east = -std::sin(L) * v.x + std::cos(L) * v.y;
    return {north, east};
}

}  // namespace

Result<FourParameterFit, FitError> fitFourParameters(const std::vector<PlanePair>& pairs)
{
    auto fit = solveFourParameters(pairs);
    if (!fit)
        return fit;
    const std::size_t n = pairs.size();
    FitCheck& check = fit->check;
    check.redundancy = static_cast<int>(2 * n) - 4;
    double sum = 0, xc = 0, yc = 0;
    for (const PlanePoint& v : fit->residuals)
        sum += v.northing * v.northing + v.easting * v.easting;
    std::vector<std::pair<double, double>> ground;
    for (const PlanePair& p : pairs) {
        ground.emplace_back(p.from.northing, p.from.easting);
        xc += p.from.northing / static_cast<double>(n);
        yc += p.from.easting / static_cast<double>(n);
    }
    noteSpread(ground, check);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<PlanePair> others = pairs;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const auto without = solveFourParameters(others);
        if (!without) {
            check.leftOut.emplace_back();
            check.leftOutLimit.emplace_back();
            continue;
        }
        const PlanePoint t = applyFourParameters(without->parameters, pairs[i].from);
        check.leftOut.push_back(PlanePoint{pairs[i].to.northing - t.northing, pairs[i].to.easting - t.easting});
        double othersSum = 0;
        for (const PlanePoint& v : without->residuals)
            othersSum += v.northing * v.northing + v.easting * v.easting;
        check.leftOutLimit.push_back(leftOutLimit(ground, i, othersSum, static_cast<int>(2 * others.size()) - 4));
    }
    finishCheck(check, sum);
    if (check.sigma0) {
        // About the centroid the normal matrix of (X0, Y0, a, b) is
        // diag(n, n, Σr², Σr²); dX = X0 − (a·xc − b·yc), dY likewise.
        double suu = 0;
        for (const PlanePair& p : pairs)
            suu += (p.from.northing - xc) * (p.from.northing - xc) + (p.from.easting - yc) * (p.from.easting - yc);
        const double s0 = *check.sigma0, k = 1 + fit->parameters.scalePpm * 1e-6;
        const double shift = s0 * std::sqrt(1 / static_cast<double>(n) + (xc * xc + yc * yc) / suu);
        check.standardErrors = {shift, shift, s0 / std::sqrt(suu) / k * kArcSecondsPerRadian, s0 / std::sqrt(suu) * 1e6};
    }
    return fit;
}

Result<SevenParameterFit, FitError> fitSevenParameters(const std::vector<CartesianPair>& pairs,
                                                       RotationConvention convention)
{
    auto solution = solveSevenParameters(pairs, convention);
    if (!solution)
        return fail(std::move(solution).error());
    SevenParameterFit fit = std::move(solution->fit);
    const std::size_t n = pairs.size();
    FitCheck& check = fit.check;
    check.redundancy = static_cast<int>(3 * n) - 7;
    double sum = 0;
    for (const Cartesian& v : fit.residuals)
        sum += v.x * v.x + v.y * v.y + v.z * v.z;
    // The spread in the horizontal plane at the centroid.
    const Cartesian c = solution->sourceCentroid;
    std::vector<std::pair<double, double>> ground;
    for (const CartesianPair& p : pairs) {
        const PlanePoint h = horizontalAt(c, {p.from.x - c.x, p.from.y - c.y, p.from.z - c.z});
        ground.emplace_back(h.northing, h.easting);
    }
    noteSpread(ground, check);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<CartesianPair> others = pairs;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const auto without = solveSevenParameters(others, convention);
        if (!without) {
            check.leftOut.emplace_back();
            check.leftOutLimit.emplace_back();
            continue;
        }
        const Cartesian t = applySevenParameters(without->fit.parameters, pairs[i].from);
        check.leftOut.push_back(
            horizontalAt(pairs[i].to, {pairs[i].to.x - t.x, pairs[i].to.y - t.y, pairs[i].to.z - t.z}));
        double othersSum = 0;
        for (const Cartesian& v : without->fit.residuals)
            othersSum += v.x * v.x + v.y * v.y + v.z * v.z;
        check.leftOutLimit.push_back(leftOutLimit(ground, i, othersSum, static_cast<int>(3 * others.size()) - 7));
    }
    finishCheck(check, sum);
    if (check.sigma0) {
        // tx = c2x + T'x − a·c1x − (qy·c1z − qz·c1y) and likewise: linear in
        // (T', a, q); r = q / a, s = a − 1.
        const std::vector<double>& Q = solution->cofactor;
        const auto variance = [&](const std::array<double, 7>& j) {
            double sumJQJ = 0;
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 7; ++k)
                    sumJQJ += j[r] * Q[static_cast<std::size_t>(r) * 7 + k] * j[k];
            return sumJQJ;
        };
        const double s0 = *check.sigma0;
        const double a = 1 + fit.parameters.scalePpm * 1e-6;
        check.standardErrors = {
            s0 * std::sqrt(variance({1, 0, 0, -c.x, 0, -c.z, c.y})),
            s0 * std::sqrt(variance({0, 1, 0, -c.y, c.z, 0, -c.x})),
            s0 * std::sqrt(variance({0, 0, 1, -c.z, -c.y, c.x, 0})),
            s0 * std::sqrt(Q[4 * 7 + 4]) / a * kArcSecondsPerRadian,
            s0 * std::sqrt(Q[5 * 7 + 5]) / a * kArcSecondsPerRadian,
            s0 * std::sqrt(Q[6 * 7 + 6]) / a * kArcSecondsPerRadian,
            s0 * std::sqrt(Q[3 * 7 + 3]) * 1e6,
        };
    }
    return fit;
}

bool nearlyCollinear(const FitCheck& check) noexcept
{
    return check.narrowestSpreadMetres < kNearlyCollinearRatio * check.widestSpreadMetres
        && check.narrowestSpreadMetres < kNearlyCollinearMetres;
}

std::string sevenParameterGeometryProblem(const FitCheck& check)
{
    if (check.extentMetres < kSevenParameterAreaMetres)
        return "the common points lie within " + wholeMetres(check.extentMetres) + " m of each other (less than "
            + wholeMetres(kSevenParameterAreaMetres) + " m): over so small an area the rotations and the translations "
              "stand in for each other, and seven parameters fitted there are no datum difference; fit four "
              "parameters (--four), or add common points around a larger area";
    if (nearlyCollinear(check))
        return "the common points lie nearly on one line (their spread across it, " + metresText(check.narrowestSpreadMetres)
            + " m, is less than " + wholeMetres(kNearlyCollinearMetres) + " m and a tenth of their spread along it, "
            + metresText(check.widestSpreadMetres) + " m), so the rotation about that line is not determined; add "
              "common points off the line";
    return {};
}

std::vector<std::string> fitCheckWarnings(const FitCheck& check, const std::vector<std::string>& names,
                                          bool fourParameters)
{
    std::vector<std::string> warnings;
    if (fourParameters && check.extentMetres < kFourParameterClusterMetres && check.widestSpreadMetres > 0) {
        // A centimetre's error of one coordinate turns (and scales) the fit by
        // about 0.01 / √Σr² radians: that many metres per metre from the points.
        const double sumR2 = 2 * check.widestSpreadMetres * check.widestSpreadMetres * static_cast<double>(names.size());
        warnings.push_back("the common points lie within " + wholeMetres(check.extentMetres) + " m of each other "
                           "(less than " + wholeMetres(kFourParameterClusterMetres) + " m): a centimetre's error in "
                           "them turns and scales the fit enough to move a point 1 km away by about "
                           + metresText(1000 * 0.01 / std::sqrt(sumR2)) + " m; choose common points around the "
                           "whole survey area");
    } else if (fourParameters && nearlyCollinear(check)) {
        warnings.push_back("the common points lie nearly on one line: nothing checks the fit across it; add a "
                           "common point off the line");
    }
    for (std::size_t i = 0; i < check.outlier.size() && i < names.size(); ++i) {
        if (check.outlier[i])
            warnings.push_back("common point " + names[i] + " is " + metresText(std::hypot(check.leftOut[i]->northing,
                                                                                           check.leftOut[i]->easting))
                               + " m from where the fit to the other points puts it, more than 3 standard errors ("
                               + metresText(*check.leftOutLimit[i]) + " m) and more than "
                               + metresText(kOutlierFloorMetres) + " m: check its coordinates, or leave it out");
    }
    return warnings;
}

}  // namespace vormelin
