// The length distortion of a plane system over an area: how much longer (or
// shorter) a length on the ground at a height comes out in the plane, and the
// central meridian and projection surface that keep it small.
//
// A ground length at height H is reduced to the ellipsoid by R / (R + H) and
// then scaled by the projection's point scale m (which holds the scale of a
// projection surface and of any four parameters), so the distortion is
//   δ = m · R / (R + H) − 1,
// R the mean radius of curvature √(M·N) at the point. m is measured on the
// system itself, by central differences over 1e-4° (about 10 m) north and
// east; the system is conformal, so the two agree (their mean is taken),
// and the difference quotient is good to about 1e-9 (0.0001 cm/km).
// GB 50026 (工程测量标准) allows 2.5 cm/km.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"

namespace vormelin {

constexpr double kGb50026DistortionCmPerKm = 2.5;

struct DistortionOptions {
    // The area's corners: south-west, south-east, north-west, north-east.
    // Positions in between are taken bilinearly in latitude and longitude.
    std::array<GeodeticPoint, 4> corners;
    double heightMetres = 0;  // of the ground, above the ellipsoid (the geoid stands in)
    int steps = 40;           // the area is searched on a grid of steps × steps cells
};

struct DistortionPoint {
    std::string where;  // "south-west corner", ..., "centre", "worst"
    GeodeticPoint position;
    double cmPerKm = 0;
};

struct DistortionReport {
    std::vector<DistortionPoint> points;  // the four corners, the centre and the worst point
    double worstCmPerKm = 0;              // the largest |δ| over the area, signed

    // The system that keeps it smallest: a meridian through the middle of
    // the area's longitudes (to 1′) and the projection height that centres
    // the distortion's range over the area on zero (to a metre), with what
    // is left of it at its worst.
    double suggestedMeridianDegrees = 0;
    double suggestedProjectionHeightMetres = 0;
    double suggestedWorstCmPerKm = 0;
};

Result<DistortionReport, ProjectionError> lengthDistortion(PlaneProjection& projection, const DistortionOptions& options);

// The distortion, cm/km, at one position of a transverse Mercator with
// scale k0 on its central meridian (no projection, just the formula above
// with m from transverseMercatorScalePpm).
double transverseMercatorDistortionCmPerKm(GeodeticPoint position, double centralMeridianDegrees, double k0,
                                           double heightMetres) noexcept;

}  // namespace vormelin
