#include "geodesy/Helmert.h"

#include <cmath>
#include <numbers>

namespace vormelin {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kRadiansPerArcSecond = kRadiansPerDegree / 3600;

}  // namespace

double Ellipsoid::eccentricitySquared() const noexcept
{
    if (inverseFlattening == 0)
        return 0;
    const double f = 1 / inverseFlattening;
    return f * (2 - f);
}

double meridianRadius(const Ellipsoid& ellipsoid, double latitudeDegrees) noexcept
{
    const double e2 = ellipsoid.eccentricitySquared();
    const double s = std::sin(latitudeDegrees * kRadiansPerDegree);
    const double w = 1 - e2 * s * s;
    return ellipsoid.semiMajorAxis * (1 - e2) / (w * std::sqrt(w));
}

double primeVerticalRadius(const Ellipsoid& ellipsoid, double latitudeDegrees) noexcept
{
    const double e2 = ellipsoid.eccentricitySquared();
    const double s = std::sin(latitudeDegrees * kRadiansPerDegree);
    return ellipsoid.semiMajorAxis / std::sqrt(1 - e2 * s * s);
}

double meanRadiusOfCurvature(const Ellipsoid& ellipsoid, double latitudeDegrees) noexcept
{
    return std::sqrt(meridianRadius(ellipsoid, latitudeDegrees) * primeVerticalRadius(ellipsoid, latitudeDegrees));
}

Cartesian geocentric(const Ellipsoid& ellipsoid, GeodeticPoint point, double height) noexcept
{
    const double e2 = ellipsoid.eccentricitySquared();
    const double B = point.latitude * kRadiansPerDegree;
    const double L = point.longitude * kRadiansPerDegree;
    const double N = primeVerticalRadius(ellipsoid, point.latitude);
    return {(N + height) * std::cos(B) * std::cos(L), (N + height) * std::cos(B) * std::sin(L),
            (N * (1 - e2) + height) * std::sin(B)};
}

SevenParameters withConvention(const SevenParameters& parameters, RotationConvention convention) noexcept
{
    SevenParameters result = parameters;
    if (convention != parameters.convention) {
        result.rx = -parameters.rx;
        result.ry = -parameters.ry;
        result.rz = -parameters.rz;
        result.convention = convention;
    }
    return result;
}

Cartesian applySevenParameters(const SevenParameters& parameters, Cartesian p) noexcept
{
    const SevenParameters pv = withConvention(parameters, RotationConvention::positionVector);
    const double rx = pv.rx * kRadiansPerArcSecond;
    const double ry = pv.ry * kRadiansPerArcSecond;
    const double rz = pv.rz * kRadiansPerArcSecond;
    const double k = 1 + pv.scalePpm * 1e-6;
    return {pv.tx + k * (p.x - rz * p.y + ry * p.z), pv.ty + k * (rz * p.x + p.y - rx * p.z),
            pv.tz + k * (-ry * p.x + rx * p.y + p.z)};
}

}  // namespace vormelin
