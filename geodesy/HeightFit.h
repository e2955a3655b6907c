// Height fitting (高程拟合): the surface that carries the source's heights
// (a terrain service's geoid heights, GNSS heights) onto the heights of a
// local height system, fitted to benchmarks where both are known.
//
// The model is the usual one of height-anomaly fitting (e.g. CH/T 2009-2010,
// GB/T 18314-2009 on GNSS heighting): the difference Δ = benchmark height −
// source height is a low-order polynomial of the plane coordinates about the
// benchmarks' centroid,
//
//   constant   Δ = a0
//   plane      Δ = a0 + a1·x + a2·y
//   quadratic  Δ = a0 + a1·x + a2·y + a3·x² + a4·x·y + a5·y²
//
// x = (X − X0) / 1000, y = (Y − Y0) / 1000 in kilometres from the centroid
// (X north, Y east, metres, as the SYSTEM writes them), so the coefficients
// are metres, metres per kilometre and metres per square kilometre. The
// coefficients are the least-squares solution (Householder QR, as the
// horizontal fits: geodesy/LeastSquares.h), exact to rounding for heights
// that lie on such a surface; σ₀ = √(vᵀv / (n − u)), u the number of
// coefficients, and the coefficients' standard errors σ₀·√Qᵢᵢ. A point left
// out is predicted by the fit to the others; three standard errors of that
// prediction are 3·σ₀′·√(1 + aᵀQ′a), σ₀′ and Q′ the others' fit and a the
// point's row of the design: the exact variance of a linear model's
// prediction at a new point.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "geodesy/TransformFit.h"

namespace vormelin {

enum class HeightSurface { constant, plane, quadratic };

// "constant", "plane", "quadratic".
std::optional<HeightSurface> parseHeightSurface(std::string_view text) noexcept;
std::string heightSurfaceName(HeightSurface surface);
// 1, 3 or 6.
int coefficientCount(HeightSurface surface) noexcept;

struct HeightFitParameters {
    PlanePoint origin;               // X0, Y0: the benchmarks' centroid, metres
    double reachMetres = 0;          // the farthest benchmark from the origin
    std::vector<double> coefficients;  // 1, 3 or 6 of them, as above

    HeightSurface surface() const noexcept;
    // Δ at a plane point, metres.
    double correction(PlanePoint plane) const noexcept;
    // How far a plane point lies beyond the benchmarks' area (the circle of
    // reachMetres about the origin), metres; 0 inside it.
    double beyondArea(PlanePoint plane) const noexcept;
};

// What --height-fit takes and fit-transform --height prints, one argument:
// "X0,Y0,R,a0[,a1,a2[,a3,a4,a5]]" (metres; a in m, m/km, m/km²), every
// number with as many digits as it takes to read back the same double.
std::string heightFitText(const HeightFitParameters& parameters);
// The same read back; the message says what is wrong.
Result<HeightFitParameters, std::string> parseHeightFit(std::string_view text);

struct HeightPoint {
    std::string name;
    PlanePoint plane;  // in the SYSTEM
    double sourceHeight = 0, benchmarkHeight = 0;
};

struct HeightFitResult {
    HeightFitParameters parameters;
    std::vector<double> residuals;  // benchmark − fitted, metres
    double rms = 0;
    int redundancy = 0;                       // n − u
    std::optional<double> sigma0;             // none without redundancy
    std::vector<double> standardErrors;       // of the coefficients, their units
    std::vector<std::optional<double>> leftOut;       // benchmark − the others' fit
    std::vector<std::optional<double>> leftOutLimit;  // 3 standard errors of it
    std::vector<bool> outlier;                // beyond both its limit and kOutlierFloorMetres
    FitCheck spread;                          // extent and spreads of the benchmarks
};

// Fails for fewer benchmarks than coefficients, and for benchmarks that do
// not determine the surface (all on one point for a plane; nearly on one line
// for a plane or a quadratic, as nearlyCollinear() tells, unless force; on
// one conic for a quadratic).
Result<HeightFitResult, FitError> fitHeightSurface(HeightSurface surface, const std::vector<HeightPoint>& points,
                                                   bool force = false);

// Warnings about a fit: outliers, nearly collinear benchmarks fitted with
// force, a fit without redundancy.
std::vector<std::string> heightFitWarnings(const HeightFitResult& fit, const std::vector<HeightPoint>& points);

// Another projection whose heights then take the fit's correction at each
// point's plane coordinates: convert's --height-fit. The heights it adds to
// are the base's (the source heights unless the base transforms them).
class HeightFitProjection final : public PlaneProjection {
public:
    HeightFitProjection(std::unique_ptr<PlaneProjection> base, HeightFitParameters parameters) noexcept
        : base_(std::move(base)), parameters_(std::move(parameters))
    {
    }

    Result<PlanePoint, ProjectionError> project(GeodeticPoint position, double elevation) override
    {
        return base_->project(position, elevation);
    }
    Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double elevation) override
    {
        return base_->estimatePosition(plane, elevation);
    }
    std::optional<GeodeticPoint> directPosition(PlanePoint plane, double elevation) override
    {
        return base_->directPosition(plane, elevation);
    }
    bool usesElevation() const noexcept override { return base_->usesElevation(); }
    bool transformsHeight() const noexcept override { return true; }
    Result<double, ProjectionError> height(GeodeticPoint position, PlanePoint plane, double elevation) override
    {
        auto base = base_->height(position, plane, elevation);
        if (!base)
            return base;
        return *base + parameters_.correction(plane);
    }
    std::optional<double> beyondFitArea(PlanePoint plane) const noexcept override
    {
        const double beyond = parameters_.beyondArea(plane);
        return beyond > 0 ? std::optional<double>(beyond) : std::nullopt;
    }
    bool reaches(GeodeticPoint position) const noexcept override { return base_->reaches(position); }
    std::optional<int> zoneOf(GeodeticPoint position) const override { return base_->zoneOf(position); }
    std::string crsDefinition(std::optional<int> zone) const override { return base_->crsDefinition(zone); }
    std::optional<FixedMeridian> fixedMeridian() const override { return base_->fixedMeridian(); }
    std::unique_ptr<PlaneProjection> clone() const override
    {
        return std::make_unique<HeightFitProjection>(base_->clone(), parameters_);
    }

private:
    std::unique_ptr<PlaneProjection> base_;
    HeightFitParameters parameters_;
};

}  // namespace vormelin
