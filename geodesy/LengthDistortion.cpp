#include "geodesy/LengthDistortion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geodesy/Helmert.h"

namespace vormelin {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kStepDegrees = 1e-4;

GeodeticPoint at(const std::array<GeodeticPoint, 4>& c, double u, double v) noexcept
{
    // u from west to east, v from south to north.
    const auto mix = [&](double sw, double se, double nw, double ne) {
        return (1 - v) * ((1 - u) * sw + u * se) + v * ((1 - u) * nw + u * ne);
    };
    return {mix(c[0].latitude, c[1].latitude, c[2].latitude, c[3].latitude),
            mix(c[0].longitude, c[1].longitude, c[2].longitude, c[3].longitude)};
}

double reduction(GeodeticPoint position, double height) noexcept
{
    const double R = meanRadiusOfCurvature(Ellipsoid::wgs84(), position.latitude);
    return R / (R + height);
}

Result<double, ProjectionError> distortion(PlaneProjection& projection, GeodeticPoint p, double height)
{
    const Ellipsoid wgs84 = Ellipsoid::wgs84();
    const double h = kStepDegrees;
    auto north = projection.project({p.latitude + h, p.longitude}, height);
    auto south = projection.project({p.latitude - h, p.longitude}, height);
    auto east = projection.project({p.latitude, p.longitude + h}, height);
    auto west = projection.project({p.latitude, p.longitude - h}, height);
    if (!north)
        return fail(north.error());
    if (!south)
        return fail(south.error());
    if (!east)
        return fail(east.error());
    if (!west)
        return fail(west.error());
    const double groundNorth = 2 * h * kRadiansPerDegree * meridianRadius(wgs84, p.latitude);
    const double groundEast = 2 * h * kRadiansPerDegree * primeVerticalRadius(wgs84, p.latitude)
        * std::cos(p.latitude * kRadiansPerDegree);
    const double mNorth = std::hypot(north->northing - south->northing, north->easting - south->easting) / groundNorth;
    const double mEast = std::hypot(east->northing - west->northing, east->easting - west->easting) / groundEast;
    const double m = (mNorth + mEast) / 2;
    if (!std::isfinite(m))
        return fail(ProjectionError{"the system has no finite scale there"});
    return (m * reduction(p, height) - 1) * 1e5;
}

}  // namespace

double transverseMercatorDistortionCmPerKm(GeodeticPoint position, double centralMeridianDegrees, double k0,
                                           double heightMetres) noexcept
{
    const double m = k0 * (1 + transverseMercatorScalePpm(position, centralMeridianDegrees) * 1e-6);
    return (m * reduction(position, heightMetres) - 1) * 1e5;
}

Result<DistortionReport, ProjectionError> lengthDistortion(PlaneProjection& projection, const DistortionOptions& options)
{
    DistortionReport report;
    const auto& c = options.corners;
    const struct {
        const char* where;
        double u, v;
    } named[] = {{"south-west corner", 0, 0}, {"south-east corner", 1, 0}, {"north-west corner", 0, 1},
                 {"north-east corner", 1, 1}, {"centre", 0.5, 0.5}};
    for (const auto& n : named) {
        const GeodeticPoint p = at(c, n.u, n.v);
        auto d = distortion(projection, p, options.heightMetres);
        if (!d)
            return fail(d.error());
        report.points.push_back({n.where, p, *d});
    }
    const int steps = std::max(1, options.steps);
    DistortionPoint worst{"worst", c[0], 0};
    double west = HUGE_VAL, east = -HUGE_VAL;
    std::vector<GeodeticPoint> grid;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            const GeodeticPoint p = at(c, static_cast<double>(j) / steps, static_cast<double>(i) / steps);
            grid.push_back(p);
            west = std::min(west, p.longitude);
            east = std::max(east, p.longitude);
            auto d = distortion(projection, p, options.heightMetres);
            if (!d)
                return fail(d.error());
            if (std::fabs(*d) > std::fabs(worst.cmPerKm) || (i == 0 && j == 0))
                worst = {"worst", p, *d};
        }
    }
    report.points.push_back(worst);
    report.worstCmPerKm = worst.cmPerKm;

    // The meridian through the middle of the longitudes keeps the largest
    // projection scale smallest; the projection surface then moves the whole
    // range of δ by the same amount, so it is put where the range's middle
    // is zero: k0 − 1 = −(δmax + δmin)/2 for δ at k0 = 1 and the ground's
    // height, H0 = (k0 − 1)·R at the centre.
    report.suggestedMeridianDegrees = std::round((west + east) / 2 * 60) / 60;
    double lowest = HUGE_VAL, highest = -HUGE_VAL;
    for (const GeodeticPoint& p : grid) {
        const double d = transverseMercatorDistortionCmPerKm(p, report.suggestedMeridianDegrees, 1, options.heightMetres);
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    const GeodeticPoint centre = at(c, 0.5, 0.5);
    const double R = meanRadiusOfCurvature(Ellipsoid::wgs84(), centre.latitude);
    report.suggestedProjectionHeightMetres = std::round(-(lowest + highest) / 2 * 1e-5 * R);
    const double k0 = 1 + report.suggestedProjectionHeightMetres / R;
    double left = 0;
    for (const GeodeticPoint& p : grid) {
        const double d = transverseMercatorDistortionCmPerKm(p, report.suggestedMeridianDegrees, k0, options.heightMetres);
        if (std::fabs(d) > std::fabs(left))
            left = d;
    }
    report.suggestedWorstCmPerKm = left;
    return report;
}

}  // namespace vormelin
