// Least-squares fits of the four- and seven-parameter transformations to
// common points (points known in both systems), and what the points say
// about each fit.
//
// The checks follow what the rules for common points of China's standard for
// GNSS RTK surveys (CH/T 2009-2010) ask a surveyor to look at before the
// parameters are used: the residuals of the fit and of each point left out,
// the redundancy, and whether the points cover the area rather than a corner
// or a line of it. Formulas: σ₀ = √(vᵀv / r) with r the redundancy
// (observations − parameters: 2n − 4, 3n − 7), the parameters' standard
// errors σ₀·√(Q) from the cofactor matrix Q = (AᵀA)⁻¹ of the linear model,
// propagated to the printed parameters to first order (exact for the
// translations, within 1e-6 relative for angle and scale, a ≈ 1).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/Helmert.h"
#include "geodesy/PlaneTransform.h"

namespace vormelin {

struct FitError {
    std::string message;
};

struct PlanePair {
    PlanePoint from;  // as projected from WGS 84
    PlanePoint to;    // in the local system
};

// What the common points say about a fit.
struct FitCheck {
    int redundancy = 0;            // observations − parameters; 0: the points are met exactly, nothing is checked
    std::optional<double> sigma0;  // √(vᵀv / redundancy), metres (per coordinate); none without redundancy
    // The standard errors of the parameters in their order and units (four:
    // dX, dY m, angle ″, scale ppm; seven: tx, ty, tz m, rx, ry, rz ″, scale
    // ppm); empty without redundancy.
    std::vector<double> standardErrors;
    // Per point: given − predicted by the fit to the other points, north and
    // east in metres; none where the others do not determine a fit.
    std::vector<std::optional<PlanePoint>> leftOut;
    // Per point: three times the standard error of its left-out residual,
    // 3·σ₀'·√(1 + 1/(n − 1) + r²/Σr'²) with σ₀' the σ₀ of the fit to the
    // other points (so that an outlier does not hide itself by inflating σ₀),
    // r its distance from their centroid and Σr'² theirs (exact for the
    // similarity in the plane, to first order for seven parameters); none
    // where the fit to the others has no redundancy.
    std::vector<std::optional<double>> leftOutLimit;
    // Per point: its left-out residual exceeds both its limit and
    // kOutlierFloorMetres.
    std::vector<bool> outlier;
    // The points' spread across the ground: the largest distance between two
    // of them, and their RMS distances from the centroid along the widest and
    // the narrowest direction (principal axes), metres.
    double extentMetres = 0;
    double widestSpreadMetres = 0, narrowestSpreadMetres = 0;
};

// Below a centimetre (what an RTK point is measured to) no point is called
// an outlier, however small σ₀.
constexpr double kOutlierFloorMetres = 0.01;
// Points lie nearly on one line where their spread across it is both less
// than this part of their spread along it and less than kNearlyCollinearMetres
// (a centimetre's error then turns the fit about the line by 20″ or more).
constexpr double kNearlyCollinearRatio = 0.1;
constexpr double kNearlyCollinearMetres = 100;
bool nearlyCollinear(const FitCheck& check) noexcept;
// Four parameters from points closer together than this are warned about;
// seven parameters are refused.
constexpr double kFourParameterClusterMetres = 200;
constexpr double kSevenParameterAreaMetres = 1000;

// Warnings about the points' geometry and outliers, in words that name the
// rule. fourParameters selects the thresholds.
std::vector<std::string> fitCheckWarnings(const FitCheck& check, const std::vector<std::string>& names,
                                          bool fourParameters);
// Why the points do not determine seven parameters (nearly collinear, too
// small an area), or "" when they do.
std::string sevenParameterGeometryProblem(const FitCheck& check);

struct FourParameterFit {
    FourParameters parameters;
    std::vector<PlanePoint> residuals;  // given − transformed, metres, one per pair
    double rms = 0;                     // √(Σ(vX² + vY²) / n), metres
    FitCheck check;
};

// At least two pairs whose source points are not all one point. Two pairs
// are met exactly; more are fitted in the least-squares sense.
Result<FourParameterFit, FitError> fitFourParameters(const std::vector<PlanePair>& pairs);

struct CartesianPair {
    Cartesian from;  // WGS 84, geocentric
    Cartesian to;    // the target datum, geocentric
};

struct SevenParameterFit {
    SevenParameters parameters;
    std::vector<Cartesian> residuals;  // given − transformed, metres
    double rms = 0;                    // √(Σ|v|² / n), metres
    FitCheck check;                    // left-out residuals and spread in the horizontal at each point
};

// At least three pairs whose source points do not lie on one line. The fit is
// exact for the small-angle form that applySevenParameters applies (solved
// about the points' centroid, so that a small area gives no trouble with
// rounding); the parameters come out in the convention asked for.
Result<SevenParameterFit, FitError> fitSevenParameters(const std::vector<CartesianPair>& pairs,
                                                       RotationConvention convention);

}  // namespace vormelin
