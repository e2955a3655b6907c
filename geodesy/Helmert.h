// The seven-parameter (Bursa-Wolf) similarity transformation between two
// geocentric Cartesian systems, and what it needs around it: ellipsoids and
// geodetic to geocentric coordinates.
#pragma once

#include "geodesy/GaussKruger.h"

namespace vormelin {

// Which way the rotations turn. Position vector (EPSG method 9606, PROJ's
// +convention=position_vector, the +towgs84 of PROJ strings): the point is
// rotated within the frame. Coordinate frame (EPSG 9607, the form of most
// European and many Chinese parameter sets): the frame is rotated under the
// point. One is the other with the signs of the three rotations changed.
enum class RotationConvention { positionVector, coordinateFrame };

// From the source frame to the target frame: translations in metres,
// rotations in arc-seconds, scale difference in parts per million.
struct SevenParameters {
    double tx = 0, ty = 0, tz = 0;
    double rx = 0, ry = 0, rz = 0;
    double scalePpm = 0;
    RotationConvention convention = RotationConvention::positionVector;
    friend bool operator==(const SevenParameters&, const SevenParameters&) = default;
};

struct Cartesian {
    double x = 0, y = 0, z = 0;
};

struct Ellipsoid {
    double semiMajorAxis = 0;      // a, metres
    double inverseFlattening = 0;  // 1/f; 0 for a sphere

    double eccentricitySquared() const noexcept;
    // The values are TargetSystem.cpp's table of datums (EPSG ellipsoid 7030).
    static Ellipsoid wgs84() noexcept { return {6378137, 298.257223563}; }
};

// The meridian and prime-vertical radii of curvature at a latitude, and their
// geometric mean, the mean radius of curvature there (all metres).
double meridianRadius(const Ellipsoid& ellipsoid, double latitudeDegrees) noexcept;
double primeVerticalRadius(const Ellipsoid& ellipsoid, double latitudeDegrees) noexcept;
double meanRadiusOfCurvature(const Ellipsoid& ellipsoid, double latitudeDegrees) noexcept;

// Geocentric coordinates of a point at a height above the ellipsoid.
Cartesian geocentric(const Ellipsoid& ellipsoid, GeodeticPoint point, double height) noexcept;

// Applies the parameters in the small-angle form that published parameter
// sets are fitted to (and PROJ's helmert applies by default):
//   target = T + (1 + s) · (I + [r]×) · source   (position vector; [r]× p = r × p)
SevenParameters withConvention(const SevenParameters& parameters, RotationConvention convention) noexcept;
Cartesian applySevenParameters(const SevenParameters& parameters, Cartesian source) noexcept;

}  // namespace vormelin
