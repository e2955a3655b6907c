#include "geodesy/PlaneProjection.h"

#include <bit>

#include <cmath>
#include <numbers>

#include "geodesy/TargetSystem.h"
#include "table/CellText.h"

namespace vormelin {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

std::string placeText(PlanePoint plane)
{
    return "northing " + planeText(plane.northing) + ", easting " + planeText(plane.easting);
}

}  // namespace

Result<PlanePoint, ProjectionError> projectWithinLimit(PlaneProjection& projection, GeodeticPoint position,
                                                       double elevation)
{
    auto plane = projection.project(position, elevation);
    if (plane && !withinPlaneLimit(*plane))
        return fail(ProjectionError{"the system gives no plane coordinates within 1e9 m there (northing "
                                    + numberText(plane->northing) + ", easting " + numberText(plane->easting) + ")"});
    return plane;
}

Result<GeodeticPoint, ProjectionError> unproject(PlaneProjection& projection, PlanePoint plane, double elevation)
{
    if (const std::optional<GeodeticPoint> direct = projection.directPosition(plane, elevation))
        return *direct;
    Result<GeodeticPoint, ProjectionError> estimate = projection.estimatePosition(plane, elevation);
    if (!estimate)
        return estimate;
    GeodeticPoint g = *estimate;
    // Newton's method with a difference quotient over 1e-7 degree (about a
    // centimetre): each step gains some six digits.
    constexpr double kStep = 1e-7;
    constexpr double kTolerance = 1e-5;  // metres
    for (int iteration = 0; iteration < 8; ++iteration) {
        const auto here = projection.project(g, elevation);
        if (!here)
            return fail(here.error());
        const double rN = plane.northing - here->northing;
        const double rE = plane.easting - here->easting;
        // hypot is within an ulp of the true length: only a sum of squares
        // within a billionth of the tolerance's needs it to tell.
        const double squares = rN * rN + rE * rE;
        const bool within = squares < kTolerance * kTolerance * (1 - 1e-9)
            || (!(squares > kTolerance * kTolerance * (1 + 1e-9)) && std::hypot(rN, rE) < kTolerance);
        if (within)
            return g;
        const auto north = projection.project({g.latitude + kStep, g.longitude}, elevation);
        const auto east = projection.project({g.latitude, g.longitude + kStep}, elevation);
        if (!north || !east)
            break;
        const double j11 = (north->northing - here->northing) / kStep, j12 = (east->northing - here->northing) / kStep;
        const double j21 = (north->easting - here->easting) / kStep, j22 = (east->easting - here->easting) / kStep;
        const double det = j11 * j22 - j12 * j21;
        if (!(std::fabs(det) > 0) || !std::isfinite(det))
            break;
        g.latitude += (j22 * rN - j12 * rE) / det;
        g.longitude += (-j21 * rN + j11 * rE) / det;
    }
    return fail(ProjectionError{"no WGS 84 position projects to " + placeText(plane)
                                + " in this system: the point lies outside the area the system can map"});
}

bool SeriesProjection::reaches(GeodeticPoint position) const noexcept
{
    // The series takes the longitude as it stands: zone -60 does not reach
    // 179°, zone 60 does.
    return !zone_ || std::fabs(position.longitude - 3.0 * *zone_) <= zoneReachDegrees(3);
}

Result<PlanePoint, ProjectionError> SeriesProjection::project(GeodeticPoint position, double)
{
    if (!zone_)
        return projectGaussKruger3(position, latitudes_);
    if (!reaches(position))
        return fail(ProjectionError{beyondZoneReach(3, zone_, 3.0 * *zone_, position.longitude,
                                                    position.longitude - 3.0 * *zone_),
                                    ProjectionError::Kind::beyondReach});
    return projectGaussKruger3InZone(position, *zone_, latitudes_);
}

Result<GeodeticPoint, ProjectionError> SeriesProjection::estimatePosition(PlanePoint plane, double)
{
    // The zone: the given one, or the easting's prefix.
    const double prefix = std::floor(plane.easting / 1000000);
    if (!zone_ && !(std::fabs(prefix) <= 60))
        return fail(ProjectionError{"easting " + planeText(plane.easting)
                                    + " has no 3-degree zone number from -60 to 60 in front of it",
                                    ProjectionError::Kind::noZone});
    const double n = zone_ ? *zone_ : prefix;
    const double y = plane.easting - n * 1000000 - 500000;

    // The footpoint latitude from the meridian arc, then the longitude to
    // first order: a start within a few hundred metres for Newton's method.
    const unsigned long long northingBits = std::bit_cast<unsigned long long>(plane.northing);
    if (!footpoint_.kept || footpoint_.northingBits != northingBits) {
        const SeriesFootpoint f = seriesFootpoint(plane.northing);
        footpoint_ = {northingBits, true, f.B, f.N, f.cosB};
    }
    const double B = footpoint_.B;
    const double N = footpoint_.N;
    GeodeticPoint g{B / kRadiansPerDegree, n * 3 + (y / (N * footpoint_.cosB)) / kRadiansPerDegree};
    if (!zone_ && gaussKrugerZone3(g.longitude) != static_cast<int>(n))
        return fail(ProjectionError{placeText(plane) + " lies outside zone " + wholeNumberText(static_cast<int>(n))
                                    + " (near longitude " + realText(std::round(g.longitude * 1000) / 1000)
                                    + "°), and every point is projected in its own zone; project every point in zone "
                                    + wholeNumberText(static_cast<int>(n)) + " to keep them in one",
                                    ProjectionError::Kind::outsideZone});
    return g;
}

std::optional<GeodeticPoint> SeriesProjection::directPosition(PlanePoint plane, double)
{
    const double n = zone_ ? *zone_ : std::floor(plane.easting / 1000000);
    if (!(std::fabs(n) <= 60))
        return std::nullopt;
    const std::optional<GeodeticPoint> position = inverse_.positionInZone(plane, n);
    // A position across the zone's boundary is the projection of another
    // zone (or none, beyond the reach): Newton's method says which.
    if (!position || (zone_ ? !reaches(*position) : gaussKrugerZone3(position->longitude) != static_cast<int>(n)))
        return std::nullopt;
    return position;
}

std::optional<int> SeriesProjection::zoneOf(GeodeticPoint position) const
{
    if (zone_)
        return std::nullopt;
    return gaussKrugerZone3(position.longitude);
}

std::string SeriesProjection::crsDefinition(std::optional<int> zone) const
{
    const std::int64_t n = zone_ ? *zone_ : zone.value_or(0);
    return "+proj=tmerc +lat_0=0 +lon_0=" + wholeNumberText(n * 3) + " +k=1 +x_0=" + wholeNumberText(n * 1000000 + 500000)
        + " +y_0=0 +datum=WGS84 +units=m +no_defs +type=crs";
}

Result<PlanePoint, ProjectionError> FourParameterProjection::project(GeodeticPoint position, double elevation)
{
    auto plane = base_->project(position, elevation);
    if (!plane)
        return plane;
    return applyFourParameters(parameters_, *plane);
}

Result<GeodeticPoint, ProjectionError> FourParameterProjection::estimatePosition(PlanePoint plane, double elevation)
{
    return base_->estimatePosition(invertFourParameters(parameters_, plane), elevation);
}

std::optional<GeodeticPoint> FourParameterProjection::directPosition(PlanePoint plane, double elevation)
{
    return base_->directPosition(invertFourParameters(parameters_, plane), elevation);
}

double transverseMercatorScalePpm(GeodeticPoint position, double centralMeridianDegrees) noexcept
{
    const double ep2 = 0.00673949674227;  // WGS 84, e'²
    const double B = position.latitude * kRadiansPerDegree;
    const double l = std::remainder(position.longitude - centralMeridianDegrees, 360.0) * kRadiansPerDegree;
    const double A = l * std::cos(B), T = std::tan(B) * std::tan(B), C = ep2 * std::cos(B) * std::cos(B);
    const double A2 = A * A;
    return ((1 + C) * A2 / 2 + (5 - 4 * T + 42 * C + 13 * C * C - 28 * ep2) * A2 * A2 / 24
            + (61 - 148 * T + 16 * T * T) * A2 * A2 * A2 / 720)
        * 1e6;
}

std::optional<FarFromMeridian> farFromMeridian(const PlaneProjection& projection, GeodeticPoint position) noexcept
{
    const std::optional<FixedMeridian> meridian = projection.fixedMeridian();
    if (!meridian || !std::isfinite(position.longitude) || !std::isfinite(position.latitude))
        return std::nullopt;
    const double offset = std::remainder(position.longitude - meridian->degrees, 360.0);
    // A little past the boundary is a boundary point: 1e-9° is 0.1 mm.
    if (!(std::fabs(offset) > meridian->halfWidthDegrees + 1e-9))
        return std::nullopt;
    return FarFromMeridian{*meridian, offset, transverseMercatorScalePpm(position, meridian->degrees)};
}

std::string farFromMeridianWarning(const FarFromMeridian& beyond, const std::string& place)
{
    const FixedMeridian& meridian = beyond.meridian;
    const double ppm = std::round(beyond.scalePpm);
    return place + " lies " + realText(std::round(std::fabs(beyond.offsetDegrees) * 1000) / 1000) + "° "
        + (beyond.offsetDegrees < 0 ? "west" : "east") + " of the central meridian " + realText(meridian.degrees)
        + "°, more than the zone's half-width of " + realText(meridian.halfWidthDegrees)
        + "°: the projection stretches lengths there by " + wholeNumberText(static_cast<std::int64_t>(ppm))
        + " ppm (" + realText(std::round(ppm / 100) / 10) + " m a kilometre); check that --zone or --central-meridian "
          "is the one of the area";
}

std::string FourParameterProjection::crsDefinition(std::optional<int> zone) const
{
    return keepsCrs_ ? base_->crsDefinition(zone) : std::string();
}

}  // namespace vormelin
