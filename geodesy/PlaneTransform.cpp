#include "geodesy/PlaneTransform.h"

#include <cmath>
#include <numbers>

namespace vormelin {

namespace {

struct Rotation {
    double c, s;  // (1 + m) cos θ, (1 + m) sin θ
};

Rotation rotationOf(const FourParameters& p) noexcept
{
    const double theta = p.angleSeconds * (std::numbers::pi / (180.0 * 3600.0));
    const double k = 1 + p.scalePpm * 1e-6;
    return {k * std::cos(theta), k * std::sin(theta)};
}

}  // namespace

PlanePoint applyFourParameters(const FourParameters& parameters, PlanePoint point) noexcept
{
    const Rotation r = rotationOf(parameters);
    return {parameters.dX + (r.c * point.northing - r.s * point.easting),
            parameters.dY + (r.s * point.northing + r.c * point.easting)};
}

PlanePoint invertFourParameters(const FourParameters& parameters, PlanePoint point) noexcept
{
    const Rotation r = rotationOf(parameters);
    const double x = point.northing - parameters.dX;
    const double y = point.easting - parameters.dY;
    const double d = r.c * r.c + r.s * r.s;
    return {(r.c * x + r.s * y) / d, (-r.s * x + r.c * y) / d};
}

}  // namespace vormelin
