// Forward Gauss-Krüger projection in 3-degree zones on the WGS 84 ellipsoid.
#pragma once

namespace vormelin {

struct GeodeticPoint {
    double latitude = 0;   // B, decimal degrees, north positive
    double longitude = 0;  // L, decimal degrees, east positive
};

struct PlanePoint {
    double northing = 0;  // X, metres, never negative
    double easting = 0;   // Y, metres: zone × 1,000,000 + 500,000 + series easting
};

// The 3-degree zone of a longitude in degrees: zone n runs from 3n − 1.5
// (inclusive) to 3n + 1.5 (exclusive), so a boundary belongs to the east.
int gaussKrugerZone3(double longitudeDegrees) noexcept;

// Projects in the point's own zone. Pure; any finite input is accepted and
// nothing is checked.
PlanePoint projectGaussKruger3(GeodeticPoint point) noexcept;

// Projects in the given zone (central meridian 3 × zone degrees, zone prefix
// zone × 1,000,000 m), for an area that straddles a zone boundary.
PlanePoint projectGaussKruger3InZone(GeodeticPoint point, int zone) noexcept;

}  // namespace vormelin
