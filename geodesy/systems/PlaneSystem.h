// The plane system of a checked target system (geodesy/TargetSystem.h), for
// every front end alike: vormelin-cli's SYSTEM options and the desktop
// program's 坐标系统 window fill a SystemChoice, checkSystemChoice checks it,
// and this builds the projection the conversion runs through, and fits the
// parameters of common points in it. The classical series needs nothing
// more; every other system goes through PROJ, where the build has it
// (proj/), and is refused with CrsError::Kind::unavailable where it does not
// (series/): the build picks one of the two.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/CommonPoints.h"
#include "geodesy/HeightFit.h"
#include "geodesy/PlaneProjection.h"
#include "geodesy/TargetSystem.h"

namespace vormelin {

struct PlaneSystem {
    std::unique_ptr<PlaneProjection> projection;
    std::string name;                // "CGCS2000 / 3-degree Gauss-Kruger zone 38", in English
    std::vector<std::string> notes;  // how the datum is reached, the projection surface's scale, in English
};

// Whether this build reaches systems beyond the classical series (PROJ).
bool planeSystemsBeyondSeries() noexcept;

// convert: the plane coordinates and the heights, the four parameters and a
// height fit after the projection; planeOnly: the plane coordinates alone (a
// point without an elevation), with the four parameters; fourParameterFit:
// what four parameters are fitted against (a datum without a dependable
// transformation taken as it is); heightFit: what a height fit is made in.
enum class PlaneSystemPurpose { convert, planeOnly, fourParameterFit, heightFit };

struct PlaneSystemRequest {
    // Where a projection surface takes the earth's radius when the system
    // gives no projection latitude (degrees): the points' mean latitude.
    std::optional<double> areaLatitude;
    PlaneSystemPurpose purpose = PlaneSystemPurpose::convert;
    // Whether the front end takes heights into a target's vertical part
    // (convert and project do).
    bool carriesHeights = false;
    // A height fit to apply after the projection (convert).
    std::optional<HeightFitParameters> heightFit;
};

// The projection of a checked system. Fails with the kind noTransformation
// (Xian 1980 or Beijing 1954 without parameters), definition (PROJ cannot
// use the definition) or unavailable (a system beyond the series in a build
// without PROJ).
Result<PlaneSystem, CrsError> buildPlaneSystem(const TargetSystem& system, const PlaneSystemRequest& request);

enum class FitKind { four, seven };

// A fit of four or seven parameters to common points in a system, and what
// the points say about it (geodesy/TransformFit.h).
struct ParameterFit {
    FitKind kind = FitKind::four;
    FourParameters four;
    SevenParameters seven;
    std::vector<CommonPointResidual> residuals;  // plane residuals, metres
    double rms = 0;                              // horizontal, metres
    FitCheck check;
    // Seven parameters: why the points do not determine them ("" when they
    // do); the fit is made all the same, and the caller decides.
    std::string geometryProblem;
    std::vector<std::string> warnings;  // in English, as vormelin-cli prints them
    std::vector<std::string> notes;
};

// Four parameters after the system's projection, or seven from WGS 84 into
// its datum (PROJ), in the convention asked for. The system is checked for
// the fit (SystemUse::fourParameterFit or sevenParameterFit).
Result<ParameterFit, CrsError> fitCommonPoints(const TargetSystem& system, const std::vector<CommonPoint>& points,
                                               FitKind kind, RotationConvention convention);

// The points' mean latitude, or nullopt without points.
std::optional<double> commonPointsLatitude(const std::vector<CommonPoint>& points) noexcept;

}  // namespace vormelin
