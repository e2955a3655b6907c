// Forward Gauss-Krüger projection in 3-degree zones on the WGS 84 ellipsoid.
#pragma once

#include <cmath>
#include <optional>

namespace vormelin {

struct GeodeticPoint {
    double latitude = 0;   // B, decimal degrees, north positive
    double longitude = 0;  // L, decimal degrees, east positive
};

struct PlanePoint {
    double northing = 0;  // X, metres, never negative
    double easting = 0;   // Y, metres: zone × 1,000,000 + 500,000 + series easting
};

// The largest plane coordinate that means a place: a quarter meridian is
// 10,002 km and the zone prefixes reach 60,000 km, so a northing or easting
// beyond a million kilometres is a mistake, whatever the system.
inline constexpr double kPlaneCoordinateLimit = 1e9;

// Whether both coordinates lie within kPlaneCoordinateLimit (NaN does not).
inline bool withinPlaneLimit(PlanePoint point) noexcept
{
    return std::fabs(point.northing) <= kPlaneCoordinateLimit && std::fabs(point.easting) <= kPlaneCoordinateLimit;
}

// The 3-degree zone of a longitude in degrees: zone n runs from 3n − 1.5
// (inclusive) to 3n + 1.5 (exclusive), so a boundary belongs to the east.
// Zones beyond the range of int (longitudes of billions of degrees) saturate;
// the projection itself keeps the exact zone.
int gaussKrugerZone3(double longitudeDegrees) noexcept;

// Projects in the point's own zone. Pure; any finite input is accepted and
// nothing is checked.
PlanePoint projectGaussKruger3(GeodeticPoint point) noexcept;

// Projects in the given zone (central meridian 3 × zone degrees, zone prefix
// zone × 1,000,000 m), for an area that straddles a zone boundary.
PlanePoint projectGaussKruger3InZone(GeodeticPoint point, int zone) noexcept;

// What the series computes from a latitude alone, kept for later
// projections at the same latitude. Taking a grid row's plane points back
// to positions (Newton's method, geodesy/PlaneProjection.h) projects each
// node at a few latitudes, twice at each, and starts every node of the row
// from the same footpoint latitude: a handful of latitudes kept covers
// them. The same latitude gives the same bits whether its terms are
// computed or kept.
class SeriesLatitudeCache {
public:
    struct Terms {
        double sinB, cosB, t, eta2, N, X0, t4;
    };
    // The terms of B (radians), computed unless B is a latitude kept; the
    // latitude least recently asked for makes room.
    const Terms& of(double B) noexcept;

private:
    static constexpr int kKept = 6;
    struct Entry {
        unsigned long long bits = 0;  // B's
        unsigned long long used = 0;  // when last asked for; 0: empty
        Terms terms{};
    };
    Entry entries_[kKept];
    unsigned long long clock_ = 0;
};

// projectGaussKruger3 and projectGaussKruger3InZone with a cache of the
// latitude terms: the same results.
PlanePoint projectGaussKruger3(GeodeticPoint point, SeriesLatitudeCache& cache) noexcept;
PlanePoint projectGaussKruger3InZone(GeodeticPoint point, int zone, SeriesLatitudeCache& cache) noexcept;

// The intermediate quantities of one projection, for checking a build step
// by step against hand computations.
struct GaussKrugerSeries {
    double l = 0;     // longitude difference from the central meridian, radians
    double t = 0;     // tan B
    double eta2 = 0;  // η² = e'² cos² B
    double N = 0;     // prime-vertical radius of curvature, metres
    double m = 0;     // l cos B
    double X0 = 0;    // meridian arc from the equator, metres
    double x = 0;     // series northing, metres (signed)
    double y = 0;     // series easting, metres, before zone prefix and false easting
};
GaussKrugerSeries gaussKrugerSeries(GeodeticPoint point, int zone) noexcept;

// The meridian-arc coefficients a0 … a8 of WGS 84, metres.
struct MeridianArcCoefficients {
    double a0, a2, a4, a6, a8;
};
MeridianArcCoefficients meridianArcCoefficients() noexcept;

// The footpoint latitude of a northing (radians: where the series' meridian
// arc X0 equals it) and what the inverse takes from it.
struct SeriesFootpoint {
    double B = 0;     // radians, as the series reckons them (see GaussKruger.cpp)
    double sinB = 0, cosB = 0, t = 0, eta2 = 0;
    double N = 0;     // metres
};
SeriesFootpoint seriesFootpoint(double northingMetres) noexcept;

// The inverse of the series: the position (northern hemisphere) whose
// projection in zone n is a plane point, to within the rounding of its
// coordinates (under 1.5e-8 m), without a search: the classical inverse
// series from the footpoint latitude, then one Newton step on the series
// itself (two beyond the zone; GaussKruger.cpp says how accurate each is). Keeps the footpoint of the last northing, which a grid
// row's nodes share; a pure function of its input all the same.
class SeriesInverse {
public:
    // nullopt where the shortcut does not hold: the first estimate's
    // projection more than a metre off (far outside the zone's reach, near
    // a pole), or a result that is not finite or lies south of the equator.
    // Newton's method on the series (unproject) then decides.
    std::optional<GeodeticPoint> positionInZone(PlanePoint plane, double zone) noexcept;

private:
    // The inverse series' coefficients at the footpoint of a northing.
    struct Row {
        double B = 0, inverseN = 0, inverseCosB = 0;
        double b2 = 0, b4 = 0, b6 = 0;  // of u², u⁴, u⁶ in the latitude
        double l3 = 0, l5 = 0;          // of u³, u⁵ in the longitude
    };
    unsigned long long northingBits_ = 0;
    bool kept_ = false;
    Row row_;
};

}  // namespace vormelin
