#include "geodesy/HeightFit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "geodesy/CollectionRows.h"
#include "geodesy/LeastSquares.h"
#include "table/CellText.h"

namespace vormelin {

namespace {

// The design row of a plane point: 1, x, y, x², xy, y² (kilometres from the
// origin), the first count of them.
std::array<double, 6> designRow(PlanePoint origin, PlanePoint plane) noexcept
{
    const double x = (plane.northing - origin.northing) / 1000, y = (plane.easting - origin.easting) / 1000;
    return {1, x, y, x * x, x * y, y * y};
}

std::string metresText(double value)
{
    const double r = std::round(value * 1000) / 1000;
    return planeText(r == 0 ? 0.0 : r);
}

std::string plainText(double value)
{
    return realText(value == 0 ? 0.0 : value);
}

struct Solved {
    std::vector<double> coefficients;
    std::vector<double> cofactor;
    std::vector<double> residuals;
    double sumOfSquares = 0;
};

std::optional<Solved> solve(PlanePoint origin, int u, const std::vector<HeightPoint>& points, std::optional<std::size_t> without)
{
    std::vector<double> A, b;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (without && *without == i)
            continue;
        const auto row = designRow(origin, points[i].plane);
        A.insert(A.end(), row.begin(), row.begin() + u);
        b.push_back(points[i].benchmarkHeight - points[i].sourceHeight);
    }
    auto ls = solveLeastSquares(A, b, u);
    if (!ls)
        return std::nullopt;
    Solved s;
    s.coefficients = std::move(ls->u);
    s.cofactor = std::move(ls->cofactor);
    HeightFitParameters p{origin, 0, s.coefficients};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double v = points[i].benchmarkHeight - points[i].sourceHeight - p.correction(points[i].plane);
        s.residuals.push_back(v);
        if (!(without && *without == i))
            s.sumOfSquares += v * v;
    }
    return s;
}

}  // namespace

std::optional<HeightSurface> parseHeightSurface(std::string_view text) noexcept
{
    if (text == "constant")
        return HeightSurface::constant;
    if (text == "plane")
        return HeightSurface::plane;
    if (text == "quadratic")
        return HeightSurface::quadratic;
    return std::nullopt;
}

std::string heightSurfaceName(HeightSurface surface)
{
    switch (surface) {
    case HeightSurface::constant: return "constant";
    case HeightSurface::plane: return "plane";
    case HeightSurface::quadratic: return "quadratic";
    }
    return {};
}

int coefficientCount(HeightSurface surface) noexcept
{
    return surface == HeightSurface::constant ? 1 : surface == HeightSurface::plane ? 3 : 6;
}

HeightSurface HeightFitParameters::surface() const noexcept
{
    return coefficients.size() >= 6 ? HeightSurface::quadratic
        : coefficients.size() >= 3  ? HeightSurface::plane
                                    : HeightSurface::constant;
}

double HeightFitParameters::correction(PlanePoint plane) const noexcept
{
    const auto row = designRow(origin, plane);
    double sum = 0;
    for (std::size_t k = 0; k < coefficients.size() && k < row.size(); ++k)
        sum += coefficients[k] * row[k];
    return sum;
}

double HeightFitParameters::beyondArea(PlanePoint plane) const noexcept
{
    const double r = std::hypot(plane.northing - origin.northing, plane.easting - origin.easting);
    return r > reachMetres ? r - reachMetres : 0.0;
}

std::string heightFitText(const HeightFitParameters& parameters)
{
    std::string text = plainText(parameters.origin.northing) + "," + plainText(parameters.origin.easting) + ","
        + plainText(parameters.reachMetres);
    for (const double a : parameters.coefficients)
        text += "," + plainText(a);
    return text;
}

Result<HeightFitParameters, std::string> parseHeightFit(std::string_view text)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view field = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const ParsedNumber number = parseNumber(field);
        if (!number.hadNumber || number.end != field.size() || !std::isfinite(number.value))
            return fail(std::string("--height-fit takes X0,Y0,R,a0[,a1,a2[,a3,a4,a5]], numbers separated by "
                                    "commas (as fit-transform --height prints it), not \"") + std::string(text) + "\"");
        numbers.push_back(number.value);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (numbers.size() != 4 && numbers.size() != 6 && numbers.size() != 9)
        return fail("--height-fit takes 4 numbers (a constant), 6 (a plane) or 9 (a quadratic surface): X0,Y0,R and "
                    "the 1, 3 or 6 coefficients, not " + wholeNumberText(static_cast<std::int64_t>(numbers.size())));
    HeightFitParameters p;
    p.origin = {numbers[0], numbers[1]};
    p.reachMetres = numbers[2];
    p.coefficients.assign(numbers.begin() + 3, numbers.end());
    if (!withinPlaneLimit(p.origin))
        return fail(std::string("--height-fit: the origin X0,Y0 is a plane point in metres from -1e9 to 1e9"));
    if (!(p.reachMetres >= 0 && p.reachMetres <= kPlaneCoordinateLimit))
        return fail(std::string("--height-fit: R, the reach of the benchmarks from X0,Y0, is metres from 0 to 1e9"));
    if (!(std::fabs(p.coefficients[0]) <= kElevationLimit))
        return fail("--height-fit: the constant a0 is metres from -" + wholeNumberText(static_cast<std::int64_t>(kElevationLimit)) + " to "
                    + wholeNumberText(static_cast<std::int64_t>(kElevationLimit)));
    return p;
}

Result<HeightFitResult, FitError> fitHeightSurface(HeightSurface surface, const std::vector<HeightPoint>& points,
                                                   bool force)
{
    const int u = coefficientCount(surface);
    const std::size_t n = points.size();
    const std::string name = heightSurfaceName(surface);
    if (n < static_cast<std::size_t>(u))
        return fail(FitError{"a " + name + " height surface has " + wholeNumberText(u) + " coefficient"
                             + (u == 1 ? "" : "s") + " and needs at least " + wholeNumberText(u) + " benchmark"
                             + (u == 1 ? "" : "s") + ", not " + wholeNumberText(static_cast<std::int64_t>(n))});
    HeightFitResult fit;
    std::vector<std::pair<double, double>> ground;
    double cx = 0, cy = 0;
    for (const HeightPoint& p : points) {
        ground.emplace_back(p.plane.northing, p.plane.easting);
        cx += p.plane.northing / static_cast<double>(n);
        cy += p.plane.easting / static_cast<double>(n);
    }
    noteSpread(ground, fit.spread);
    // The origin as printed, to the millimetre, so that convert applies the
    // very surface fitted.
    const PlanePoint origin{std::round(cx * 1000) / 1000, std::round(cy * 1000) / 1000};
    if (surface != HeightSurface::constant && !force && nearlyCollinear(fit.spread))
        return fail(FitError{"the benchmarks lie nearly on one line (their spread across it, "
                             + metresText(fit.spread.narrowestSpreadMetres) + " m, is less than "
                             + wholeNumberText(static_cast<std::int64_t>(kNearlyCollinearMetres))
                             + " m and a tenth of their spread along it, " + metresText(fit.spread.widestSpreadMetres)
                             + " m), so the slope across the line is not determined: add benchmarks off the line, "
                               "or fit a constant (--force fits the " + name + " all the same)"});
    auto solved = solve(origin, u, points, std::nullopt);
    if (!solved)
        return fail(FitError{"the benchmarks do not determine a " + name + " height surface ("
                             + (surface == HeightSurface::quadratic ? std::string("they lie on one line or one conic")
                                                                    : std::string("they lie on one line"))
                             + "): add benchmarks spread over the area, or fit a lower surface"});
    // The coefficients as printed: a0 to 0.01 mm, the slopes to 1e-7 m/km,
    // the curvatures to 1e-9 m/km², which moves no height within 100 km of
    // the centroid by more than 0.02 mm; the residuals are those of the
    // coefficients so rounded.
    static constexpr double kScale[] = {1e5, 1e7, 1e7, 1e9, 1e9, 1e9};
    for (std::size_t k = 0; k < solved->coefficients.size(); ++k) {
        const double r = std::round(solved->coefficients[k] * kScale[k]) / kScale[k];
        solved->coefficients[k] = r == 0 ? 0.0 : r;
    }
    solved->sumOfSquares = 0;
    {
        const HeightFitParameters rounded{origin, 0, solved->coefficients};
        for (std::size_t i = 0; i < n; ++i) {
            const double v = points[i].benchmarkHeight - points[i].sourceHeight - rounded.correction(points[i].plane);
            solved->residuals[i] = v;
            solved->sumOfSquares += v * v;
        }
    }
    fit.parameters.origin = origin;
    fit.parameters.coefficients = solved->coefficients;
    // The reach in whole metres up, less the origin's rounding (under a
    // millimetre), so that one benchmark reaches 0.
    for (const HeightPoint& p : points)
        fit.parameters.reachMetres = std::max(
            fit.parameters.reachMetres,
            std::ceil(std::hypot(p.plane.northing - origin.northing, p.plane.easting - origin.easting) - 0.001));
    fit.residuals = solved->residuals;
    fit.rms = std::sqrt(solved->sumOfSquares / static_cast<double>(n));
    fit.redundancy = static_cast<int>(n) - u;
    if (fit.redundancy > 0) {
        fit.sigma0 = std::sqrt(solved->sumOfSquares / fit.redundancy);
        for (int k = 0; k < u; ++k)
            fit.standardErrors.push_back(*fit.sigma0 * std::sqrt(solved->cofactor[static_cast<std::size_t>(k) * u + k]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<double> leftOut, limit;
        if (n - 1 >= static_cast<std::size_t>(u)) {
            if (auto others = solve(origin, u, points, i)) {
                leftOut = others->residuals[i];
                const int r = static_cast<int>(n - 1) - u;
                if (r > 0) {
                    const auto a = designRow(origin, points[i].plane);
                    double aQa = 0;
                    for (int j = 0; j < u; ++j)
                        for (int k = 0; k < u; ++k)
                            aQa += a[j] * others->cofactor[static_cast<std::size_t>(j) * u + k] * a[k];
                    limit = 3 * std::sqrt(others->sumOfSquares / r) * std::sqrt(1 + aQa);
                }
            }
        }
        fit.leftOut.push_back(leftOut);
        fit.leftOutLimit.push_back(limit);
        fit.outlier.push_back(leftOut && limit && std::fabs(*leftOut) > *limit && std::fabs(*leftOut) > kOutlierFloorMetres);
    }
    return fit;
}

std::vector<std::string> heightFitWarnings(const HeightFitResult& fit, const std::vector<HeightPoint>& points)
{
    std::vector<std::string> warnings;
    if (fit.parameters.surface() != HeightSurface::constant && nearlyCollinear(fit.spread))
        warnings.push_back("the benchmarks lie nearly on one line: the surface's slope across it is a guess, and "
                           "nothing checks it; add benchmarks off the line");
    for (std::size_t i = 0; i < fit.outlier.size() && i < points.size(); ++i)
        if (fit.outlier[i])
            warnings.push_back("benchmark " + points[i].name + " is " + metresText(std::fabs(*fit.leftOut[i]))
                               + " m from the height the fit to the other benchmarks gives it, more than 3 standard "
                                 "errors (" + metresText(*fit.leftOutLimit[i]) + " m) and more than "
                               + metresText(kOutlierFloorMetres) + " m: check its heights, or leave it out");
    return warnings;
}

}  // namespace vormelin
