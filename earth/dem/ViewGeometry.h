// The view geometry that vormelin-earth and vormelin-cli share: a view is
// centred on (latitude, longitude) and is `width` metres wide and 0.75 ×
// width metres high on the ground. A normalized position (x, y), each in
// −1 … +1, has x = −1 at the west edge, y = −1 at the south edge.
#pragma once

#include <numbers>
#include <string>

#include "base/Result.h"
#include "geodesy/GaussKruger.h"

namespace vormelin::dem {

using vormelin::GeodeticPoint;

// Degrees to radians, for the view and the DEM alike.
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180;

struct ViewFrame {
    double latitude = 0;   // of the centre, degrees
    double longitude = 0;  // of the centre, degrees
    double width = 0;      // metres on the ground, west edge to east edge

    double height() const noexcept { return width * 0.75; }
};

// The WGS 84 radii of curvature at a latitude (degrees), in metres.
double meridianRadius(double latitude) noexcept;
double primeVerticalRadius(double latitude) noexcept;

// The position at (x, y) of the view:
//   lat = lat0 + (y · 0.375 · W) / M,  lon = lon0 + (x · 0.5 · W) / (N · cos lat0)
// in radians, M and N taken at lat0. Longitudes are brought into −180 … 180.
GeodeticPoint viewPosition(const ViewFrame& view, double x, double y) noexcept;

// The inverse: the normalized position of a geographic position.
struct ViewPoint {
    double x = 0;
    double y = 0;
};
ViewPoint viewPointOf(const ViewFrame& view, GeodeticPoint position) noexcept;

// Why a view cannot be used.
struct ViewError {
    enum class Kind {
        notFinite,  // the centre or the width is not a finite number
        nearPole,   // the centre latitude is nearer a pole than the viewer goes
        longitude,  // the centre longitude is not from -360 to 360
        width,      // the width is below 1 m or above 10,000 km
        pastPole,   // the view reaches past a pole
    };
    Kind kind = Kind::notFinite;
    std::string message;
};

// Whether a view can be used; the error says why not.
Result<void, ViewError> checkView(const ViewFrame& view);

// Whether x and y are finite and within −1 … +1.
bool isViewPoint(double x, double y) noexcept;

}  // namespace vormelin::dem
