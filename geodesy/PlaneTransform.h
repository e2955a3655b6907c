// The four-parameter similarity transformation in the plane, applied after
// projection to carry plane coordinates into a local system:
//
//   X' = dX + (1 + m)(X cos θ − Y sin θ)
//   Y' = dY + (1 + m)(X sin θ + Y cos θ)
//
// X north, Y east (as written in the files, zone prefix and all), θ in
// arc-seconds, m in parts per million.
#pragma once

#include "geodesy/GaussKruger.h"

namespace vormelin {

struct FourParameters {
    double dX = 0;            // metres, north
    double dY = 0;            // metres, east
    double angleSeconds = 0;  // θ, arc-seconds, from X towards Y
    double scalePpm = 0;      // m, parts per million
    friend bool operator==(const FourParameters&, const FourParameters&) = default;
};

PlanePoint applyFourParameters(const FourParameters& parameters, PlanePoint point) noexcept;

// The exact inverse of applyFourParameters.
PlanePoint invertFourParameters(const FourParameters& parameters, PlanePoint point) noexcept;

}  // namespace vormelin
