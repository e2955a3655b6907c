// Common points: points known both as WGS 84 positions (from a GNSS receiver,
// or read off the terrain service) and in the local plane system; the file
// that lists them and the four-parameter fit through a projection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "geodesy/TransformFit.h"

namespace vormelin {

struct CommonPoint {
    std::string name;
    GeodeticPoint wgs84;                // degrees
    std::optional<double> height;       // metres, with the WGS 84 position
    PlanePoint local;                   // northing X, easting Y, metres
    std::optional<double> localHeight;  // metres, in the local system
    int line = 0;                       // 1-based line of the file
};

// One point per line, fields separated by commas or by blanks and tabs:
//
//   name, latitude, longitude, northing, easting
//   name, latitude, longitude, height, northing, easting, height
//
// Latitude and longitude in decimal degrees (WGS 84), northing X and easting
// Y in metres as the local system writes them. Blank lines and lines that
// begin with # are skipped; lines end in LF or CR LF. Fails on the first line
// that does not read, naming it and the field.
struct CommonPointsError {
    enum class Kind {
        fieldCount,  // neither 5 nor 7 fields
        notANumber,  // a field that must hold a number does not
        noPosition,  // latitude and longitude are no position in degrees
        beyondSense,  // a plane coordinate beyond kPlaneCoordinateLimit, a height beyond kElevationLimit
    };
    Kind kind = Kind::fieldCount;
    int line = 0;  // counted from 1
    std::string message;
};
//
// The common points of a height fit (benchmarks: points whose height is known
// in the wanted height system, levelled, beside the source's height there)
// take five fields, their heights in height and localHeight:
//
//   name, latitude, longitude, source height, benchmark height
enum class CommonPointLayout { plane, benchmarks };
Result<std::vector<CommonPoint>, CommonPointsError> parseCommonPoints(std::string_view text,
                                                                     CommonPointLayout layout = CommonPointLayout::plane);

struct CommonPointResidual {
    std::string name;
    double north = 0, east = 0;  // given − transformed, metres
    std::optional<double> up;
};

struct FourParameterReport {
    FourParameters parameters;
    std::vector<CommonPointResidual> residuals;
    double rms = 0;                     // horizontal, √(Σ(vX² + vY²) / n), metres
    FitCheck check;
    std::vector<std::string> warnings;  // a fit that looks like a mistake, points badly placed, outliers
};

// Projects each point's WGS 84 position with base (at its height, 0 without
// one) and fits the four parameters that carry the results onto the local
// coordinates.
Result<FourParameterReport, FitError> fitFourParameters(PlaneProjection& base, const std::vector<CommonPoint>& points);

// Warnings for parameters that are more likely a mistake in the points than
// a real datum difference: a scale beyond 1000 ppm or a turn beyond a degree.
std::vector<std::string> fourParameterWarnings(const FourParameters& parameters);

}  // namespace vormelin
