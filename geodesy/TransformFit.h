// Least-squares fits of the four- and seven-parameter transformations to
// common points: points known in both systems.
#pragma once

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

struct FourParameterFit {
    FourParameters parameters;
    std::vector<PlanePoint> residuals;  // given − transformed, metres, one per pair
    double rms = 0;                     // √(Σ(vX² + vY²) / n), metres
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
};

// At least three pairs whose source points do not lie on one line. The fit is
// exact for the small-angle form that applySevenParameters applies (solved
// about the points' centroid, so that a small area gives no trouble with
// rounding); the parameters come out in the convention asked for.
Result<SevenParameterFit, FitError> fitSevenParameters(const std::vector<CartesianPair>& pairs,
                                                       RotationConvention convention);

}  // namespace vormelin
