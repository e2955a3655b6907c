#include "earth/dem/ViewGeometry.h"

#include <cmath>
#include <numbers>

#include "table/CellText.h"

namespace vormelin::dem {
namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kEccentricitySquared = kFlattening * (2 - kFlattening);

// Past this latitude cos(lat0) is so small that a view a few kilometres wide
// spans all longitudes.
constexpr double kLatitudeLimit = 85;
// Narrower than a metre every node of a grid is the same DEM pixel; a
// centre's longitude may be given east of 180 (as a DEM in 0 … 360 has it).
constexpr double kMinimumWidth = 1;
constexpr double kWidthLimit = 10'000'000;
constexpr double kLongitudeLimit = 360;

double wrapLongitude(double longitude) noexcept
{
    if (longitude >= -180 && longitude <= 180)
        return longitude;
    double wrapped = std::fmod(longitude + 180, 360);
    if (wrapped < 0)
        wrapped += 360;
    return wrapped - 180;
}

}  // namespace

double meridianRadius(double latitude) noexcept
{
    const double s = std::sin(latitude * kRadiansPerDegree);
    const double w = 1 - kEccentricitySquared * s * s;
    return kSemiMajorAxis * (1 - kEccentricitySquared) / (w * std::sqrt(w));
}

double primeVerticalRadius(double latitude) noexcept
{
    const double s = std::sin(latitude * kRadiansPerDegree);
    return kSemiMajorAxis / std::sqrt(1 - kEccentricitySquared * s * s);
}

GeodeticPoint viewPosition(const ViewFrame& view, double x, double y) noexcept
{
    const double m = meridianRadius(view.latitude);
    const double n = primeVerticalRadius(view.latitude);
    const double cosLatitude = std::cos(view.latitude * kRadiansPerDegree);
    const double latitude = view.latitude + (y * 0.375 * view.width) / m / kRadiansPerDegree;
    const double longitude = view.longitude + (x * 0.5 * view.width) / (n * cosLatitude) / kRadiansPerDegree;
    return {latitude, wrapLongitude(longitude)};
}

ViewPoint viewPointOf(const ViewFrame& view, GeodeticPoint position) noexcept
{
    const double m = meridianRadius(view.latitude);
    const double n = primeVerticalRadius(view.latitude);
    const double cosLatitude = std::cos(view.latitude * kRadiansPerDegree);
    double dLongitude = position.longitude - view.longitude;
    if (dLongitude > 180)
        dLongitude -= 360;
    else if (dLongitude < -180)
        dLongitude += 360;
    return {dLongitude * kRadiansPerDegree * n * cosLatitude / (0.5 * view.width),
            (position.latitude - view.latitude) * kRadiansPerDegree * m / (0.375 * view.width)};
}

Result<void, ViewError> checkView(const ViewFrame& view)
{
    using Kind = ViewError::Kind;
    if (!std::isfinite(view.latitude) || !std::isfinite(view.longitude) || !std::isfinite(view.width))
        return fail(ViewError{Kind::notFinite, "the view's centre and width must be finite numbers"});
    if (std::fabs(view.latitude) > kLatitudeLimit)
        return fail(ViewError{Kind::nearPole, "the view's centre latitude " + numberText(view.latitude)
                                                  + " is nearer a pole than " + realText(kLatitudeLimit) + " degrees"});
    if (std::fabs(view.longitude) > kLongitudeLimit)
        return fail(ViewError{Kind::longitude, "the view's centre longitude " + numberText(view.longitude)
                                                   + " is not from -360 to 360 degrees"});
    if (!(view.width >= kMinimumWidth) || view.width > kWidthLimit)
        return fail(ViewError{Kind::width, "the view's width must be from " + realText(kMinimumWidth) + " to "
                                               + realText(kWidthLimit) + " metres, not " + numberText(view.width)});
    const GeodeticPoint north = viewPosition(view, 0, 1);
    const GeodeticPoint south = viewPosition(view, 0, -1);
    if (north.latitude > 90 || south.latitude < -90)
        return fail(ViewError{Kind::pastPole, "the view reaches past a pole"});
    return {};
}

bool isViewPoint(double x, double y) noexcept
{
    return std::isfinite(x) && std::isfinite(y) && x >= -1 && x <= 1 && y >= -1 && y <= 1;
}

}  // namespace vormelin::dem
