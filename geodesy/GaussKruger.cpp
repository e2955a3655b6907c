// Forward Gauss-Krüger projection, 3-degree zones, WGS 84.
//
// The classical power series of the transverse Mercator projection with scale
// factor 1 on the central meridian, in the longitude difference l = L − L0:
//
//   x = X0 + N·t·[m²/2 + (5 − t² + 9η² + 4η⁴)·m⁴/24 + (61 − 58t² + t⁴)·m⁶/720]
//   y = N·[m + (1 − t² + η²)·m³/6 + (5 − 18t² + t⁴ + 14η² − 58t²η²)·m⁵/120]
//
// with t = tan B, η² = e'²·cos²B, m = l·cos B, N the prime-vertical radius of
// curvature and X0 the meridian arc from the equator, itself a series in
// sin 2B … sin 8B with the coefficients a0 … a8 built from m0 … m8, in the
// form taught in Chinese geodesy courses (for example 孔祥元 et al.,
// 大地测量学基础, Wuhan University Press).
//
// Departures from a textbook that matter for reproducing existing files:
//  - π is 3.1415926535 (ten decimals), not the full double, in the degree to
//    radian conversion. Its relative error, 2.9e-11, scales the latitude and
//    the longitude difference alike, so the northing moves by about 2.9e-11
//    of the meridian arc: 0.10 mm at latitude 30°, 0.17 mm at 54°, 0.19 mm at
//    60°; the easting by under 0.01 mm. It keeps the program's files
//    comparable with the ones surveyors already hold.
//  - Every operation is evaluated in the order and grouping below, one double
//    operation at a time (this file is built without floating-point
//    contraction), so results agree to the last bit across builds that share
//    the same libm.
//  - The northing is returned as an absolute value, so southern latitudes give
//    the northing of their northern mirror point.
//
// Accuracy: against PROJ's exact transverse Mercator (its Poder/Engsager
// algorithm, +proj=tmerc +k=1 on WGS 84), zones 25–45, latitudes 18–54°,
// within ±1.5° of the central meridian, the largest difference is 0.17 mm,
// nearly all of it the ten-decimal π (tests/geodesy/GaussKrugerTest.cpp).
// The series' own truncation error is far smaller inside a 3° zone.
//
// Degrees at the interface, radians inside, converted once.
#include "geodesy/GaussKruger.h"

#include <bit>

#include <climits>
#include <cmath>

namespace vormelin {

namespace {

// WGS 84 as the series wants it.
constexpr double a = 6378137;                    // semi-major axis, metres
constexpr double e2 = 0.00669437999013;          // first eccentricity squared
constexpr double ep2 = 0.00673949674227;         // second eccentricity squared
constexpr double pi = 3.1415926535;              // see the file header

constexpr MeridianArcCoefficients arcCoefficients() noexcept
{
    const double m0 = a * (1 - e2);
    const double m2 = ((e2 * m0) * 3) / 2;
    const double m4 = ((e2 * m2) * 5) / 4;
    const double m6 = ((e2 * m4) * 7) / 6;
    const double m8 = ((e2 * m6) * 9) / 8;
    MeridianArcCoefficients c{};
    c.a0 = m0 + m2 / 2 + (m4 * 3) / 8 + (m6 * 5) / 16 + (m8 * 35) / 128;
    c.a2 = m2 / 2 + m4 / 2 + (m6 * 15) / 32 + (m8 * 7) / 16;
    c.a4 = m4 / 8 + (m6 * 3) / 16 + (m8 * 7) / 32;
    c.a6 = m6 / 32 + m8 / 16;
    c.a8 = m8 / 128;
    return c;
}

constexpr MeridianArcCoefficients arc = arcCoefficients();

double radians(double degrees) noexcept
{
    return (degrees * pi) / 180;
}

// Step 1: the zone number, a whole number held in a double so that any
// finite longitude, however far out, has one.
double zoneOf(double longitudeDegrees) noexcept
{
    return std::floor(((longitudeDegrees - 1.5) / 3) + 1);
}

// The terms of steps 2 to 8 that depend on the latitude alone.
SeriesLatitudeCache::Terms latitudeTerms(double B) noexcept
{
    SeriesLatitudeCache::Terms terms;
    terms.sinB = std::sin(B);
    terms.cosB = std::cos(B);
    terms.t = std::tan(B);
    terms.eta2 = (ep2 * terms.cosB) * terms.cosB;
    terms.N = a / std::sqrt(1 - ((e2 * terms.sinB) * terms.sinB));
    terms.X0 = arc.a0 * B - (arc.a2 * std::sin(B * 2)) / 2 + (arc.a4 * std::sin(B * 4)) / 4
        - (arc.a6 * std::sin(B * 6)) / 6 + (arc.a8 * std::sin(B * 8)) / 8;
    terms.t4 = std::pow(terms.t, 4);
    return terms;
}

// The same terms from the sine and cosine alone: tan as their quotient, the arc's sin 2B …
// sin 8B by the double- and sum-angle formulas, the fourth power by two
// squarings. Each differs from latitudeTerms' by a few units of the last
// place, which moves the projection by under 1e-11 m: what the inverse's
// Newton step needs, at a fifth of the cost. Never used for project().
SeriesLatitudeCache::Terms quickLatitudeTerms(double B) noexcept
{
    SeriesLatitudeCache::Terms terms;
    const double s = std::sin(B), c = std::cos(B);  // one sincos where the library has it
    terms.sinB = s;
    terms.cosB = c;
    terms.t = s / c;
    terms.eta2 = (ep2 * c) * c;
    terms.N = a / std::sqrt(1 - ((e2 * s) * s));
    const double s2 = 2 * s * c, c2 = (c - s) * (c + s);
    const double s4 = 2 * s2 * c2, c4 = (c2 - s2) * (c2 + s2);
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2 * s4 * c4;
    terms.X0 = arc.a0 * B - arc.a2 / 2 * s2 + arc.a4 / 4 * s4 - arc.a6 / 6 * s6 + arc.a8 / 8 * s8;
    const double t2 = terms.t * terms.t;
    terms.t4 = t2 * t2;
    return terms;
}

// x / d as the series writes it, or (kQuick) x times 1 / d, a constant:
// within an ulp of it, and no division.
template <bool kQuick>
double over(double x, double d) noexcept
{
    if constexpr (kQuick)
        return x * (1 / d);
    else
        return x / d;
}

// Steps 2 to 8 in zone n, from the latitude's terms. The quick form, for
// the inverse's Newton step alone, differs by an ulp here and there.
template <bool kQuick = false>
GaussKrugerSeries series(GeodeticPoint point, double n, const SeriesLatitudeCache::Terms& terms) noexcept
{
    const double L0deg = n * 3;

    const double L = over<kQuick>(point.longitude * pi, 180);
    const double L0 = over<kQuick>(L0deg * pi, 180);
    const double l = L - L0;

    const double cosB = terms.cosB;
    const double t = terms.t;
    const double eta2 = terms.eta2;
    const double N = terms.N;
    const double m = l * cosB;
    const double X0 = terms.X0;
    const double t4 = terms.t4;

    const double c24 = over<kQuick>(((5 - t * t) + eta2 * 9) + (eta2 * eta2) * 4, 24);
    const double c720 = over<kQuick>((((61 - (t * t) * 58) + t4) * m) * m, 720);
    const double s = (((((c24 + c720) * m) * m) + 0.5) * m) * m;
    const double x = X0 + (N * t) * s;

    const double c6 = over<kQuick>((1 - t * t) + eta2, 6);
    const double c120 = over<kQuick>((((((5 - (t * t) * 18) + t4) + eta2 * 14) - ((eta2 * t) * t) * 58) * m) * m, 120);
    const double y = N * ((((((c6 + c120) * m) * m) + 1) * m));

    return GaussKrugerSeries{l, t, eta2, N, m, X0, x, y};
}

GaussKrugerSeries series(GeodeticPoint point, double n) noexcept
{
    return series(point, n, latitudeTerms(radians(point.latitude)));
}

// Step 9.
PlanePoint planePoint(const GaussKrugerSeries& s, double n) noexcept
{
    PlanePoint result;
    result.northing = std::fabs(s.x);
    result.easting = ((n * 1000000) + s.y) + 500000;
    return result;
}

PlanePoint project(GeodeticPoint point, double n) noexcept
{
    return planePoint(series(point, n), n);
}

PlanePoint project(GeodeticPoint point, double n, SeriesLatitudeCache& cache) noexcept
{
    return planePoint(series(point, n, cache.of(radians(point.latitude))), n);
}

}  // namespace

int gaussKrugerZone3(double longitudeDegrees) noexcept
{
    const double n = zoneOf(longitudeDegrees);
    if (!(n > INT_MIN))  // also NaN
        return INT_MIN;
    return n < INT_MAX ? static_cast<int>(n) : INT_MAX;
}

PlanePoint projectGaussKruger3(GeodeticPoint point) noexcept
{
    return project(point, zoneOf(point.longitude));
}

PlanePoint projectGaussKruger3InZone(GeodeticPoint point, int zone) noexcept
{
    return project(point, zone);
}

const SeriesLatitudeCache::Terms& SeriesLatitudeCache::of(double B) noexcept
{
    const unsigned long long bits = std::bit_cast<unsigned long long>(B);
    Entry* oldest = &entries_[0];
    ++clock_;
    for (Entry& entry : entries_) {
        if (entry.used != 0 && entry.bits == bits) {
            entry.used = clock_;
            return entry.terms;
        }
        if (entry.used < oldest->used)
            oldest = &entry;
    }
    *oldest = {bits, clock_, latitudeTerms(B)};
    return oldest->terms;
}

PlanePoint projectGaussKruger3(GeodeticPoint point, SeriesLatitudeCache& cache) noexcept
{
    return project(point, zoneOf(point.longitude), cache);
}

PlanePoint projectGaussKruger3InZone(GeodeticPoint point, int zone, SeriesLatitudeCache& cache) noexcept
{
    return project(point, zone, cache);
}

GaussKrugerSeries gaussKrugerSeries(GeodeticPoint point, int zone) noexcept
{
    return series(point, zone);
}

MeridianArcCoefficients meridianArcCoefficients() noexcept
{
    return arc;
}

SeriesFootpoint seriesFootpoint(double northing) noexcept
{
    // X0(B) = northing by fixed-point iteration on the arc series: each step
    // gains a factor a2/a0 ≈ 0.0067, six take the start (the arc over a0)
    // below 1e-15.
    double B = northing / arc.a0;
    for (int i = 0; i < 6; ++i)
        B = (northing + arc.a2 * std::sin(2 * B) / 2 - arc.a4 * std::sin(4 * B) / 4
             + arc.a6 * std::sin(6 * B) / 6 - arc.a8 * std::sin(8 * B) / 8)
            / arc.a0;
    SeriesFootpoint f;
    f.B = B;
    f.sinB = std::sin(B);
    f.cosB = std::cos(B);
    f.t = std::tan(B);
    f.eta2 = ep2 * f.cosB * f.cosB;
    f.N = a / std::sqrt(1 - e2 * std::sin(B) * std::sin(B));
    return f;
}

// The inverse, in two steps.
//
// 1. The classical inverse series about the footpoint latitude Bf of the
//    northing (the same textbooks as the forward series; Snyder, Map
//    Projections: A Working Manual, eqs. 8-17 and 8-18), with u = y / Nf:
//      B = Bf − tf(1 + ηf²)·u²/2 · [1 − (5 + 3tf² + ηf² − 9ηf²tf²)·u²/12
//                                   + (61 + 90tf² + 45tf⁴)·u⁴/360]
//      l = [u − (1 + 2tf² + ηf²)·u³/6 + (5 + 28tf² + 24tf⁴ + 6ηf² + 8ηf²tf²)·u⁵/120] / cos Bf
//    It inverts the exact transverse Mercator to terms of order u⁷, and the
//    forward series is itself that projection cut after m⁶: the position it
//    gives projects within about 0.1 mm of the plane point inside a zone
//    (1 µm near the meridian), within a millimetre to 4° from it below 60°.
// 2. Newton's steps on the forward series at that position (its latitude
//    terms from quickLatitudeTerms, within 1e-11 m of project()'s), one
//    where the estimate is within 0.1 mm, two out to the neighbouring
//    zones' few millimetres. The
//    derivatives along the longitude are the series' own (its polynomials
//    in m = l·cos B differentiated); those along the latitude follow from
//    the Cauchy–Riemann equations of a conformal map in the isometric
//    latitude ψ (∂x/∂ψ = ∂y/∂l, ∂y/∂ψ = −∂x/∂l, dψ/dB = 1 / ((1 + η²)·cos B)),
//    which the series keeps to its order. A step leaves an error of the
//    residual times the relative error of these derivatives (below 1e-6)
//    plus the residual squared over the earth's radius: from 0.1 mm under
//    1e-10 m, below the rounding of an easting with its zone prefix.
//
// The result is checked in tests/geodesy against Newton's method on the
// series iterated to the last bit and against PROJ's inverse transverse
// Mercator.
std::optional<GeodeticPoint> SeriesInverse::positionInZone(PlanePoint plane, double n) noexcept
{
    const unsigned long long bits = std::bit_cast<unsigned long long>(plane.northing);
    if (!kept_ || bits != northingBits_) {
        const SeriesFootpoint f = seriesFootpoint(plane.northing);
        const double t2 = f.t * f.t, e = f.eta2;
        row_.B = f.B;
        row_.inverseN = 1 / f.N;
        row_.inverseCosB = 1 / f.cosB;
        row_.b2 = f.t * (1 + e) / 2;
        row_.b4 = row_.b2 * (5 + 3 * t2 + e - 9 * e * t2) / 12;
        row_.b6 = row_.b2 * (61 + 90 * t2 + 45 * t2 * t2) / 360;
        row_.l3 = (1 + 2 * t2 + e) / 6;
        row_.l5 = (5 + 28 * t2 + 24 * t2 * t2 + 6 * e + 8 * e * t2) / 120;
        northingBits_ = bits;
        kept_ = true;
    }
    const Row& r = row_;
    const double y = plane.easting - n * 1000000 - 500000;
    const double u = y * r.inverseN;
    const double u2 = u * u;
    const double B = r.B - u2 * (r.b2 - u2 * (r.b4 - u2 * r.b6));
    const double l = u * (1 - u2 * (r.l3 - u2 * r.l5)) * r.inverseCosB;
    constexpr double kDegrees = 180 / pi;
    if (!std::isfinite(B) || !std::isfinite(l) || !(B >= 0) || !(B < pi / 2))
        return std::nullopt;

    // Newton's steps on the series, in degrees: the series and its
    // derivatives at the position, then the step. One step from within
    // 0.1 mm leaves under 1e-10 m; the first estimate is that close inside
    // a zone, and within a few millimetres out to the neighbouring zones,
    // which a second step takes in.
    GeodeticPoint position{B * kDegrees, (l + over<true>(n * 3 * pi, 180)) * kDegrees};
    for (int step = 0; step < 3; ++step) {
        const SeriesLatitudeCache::Terms terms = quickLatitudeTerms(position.latitude * (pi / 180));
        const GaussKrugerSeries at = series<true>(position, n, terms);
        const double rx = plane.northing - at.x;
        const double ry = plane.easting - (((n * 1000000) + at.y) + 500000);  // as planePoint() writes it
        if (!(std::fabs(rx) <= 1) || !(std::fabs(ry) <= 1))
            return std::nullopt;  // too far for the shortcut
        const double t = at.t, eta2 = at.eta2, N = at.N, m = at.m, t4 = terms.t4, cosB = terms.cosB;
        const double m2 = m * m;
        const double c24 = over<true>(((5 - t * t) + eta2 * 9) + (eta2 * eta2) * 4, 24);
        const double k720 = over<true>((61 - (t * t) * 58) + t4, 720);
        const double c6 = over<true>((1 - t * t) + eta2, 6);
        const double k120 = over<true>((((5 - (t * t) * 18) + t4) + eta2 * 14) - ((eta2 * t) * t) * 58, 120);
        const double xl = N * t * cosB * (m * (1 + m2 * (4 * c24 + m2 * 6 * k720)));  // ∂x/∂l
        const double yl = N * cosB * (1 + m2 * (3 * c6 + m2 * 5 * k120));             // ∂y/∂l
        const double D = (1 + eta2) * cosB;                                           // 1 / (dψ/dB)
        const double scale = kDegrees / (xl * xl + yl * yl);
        position.latitude += D * (yl * rx - xl * ry) * scale;
        position.longitude += (xl * rx + yl * ry) * scale;
        if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude))
            return std::nullopt;
        if (std::fabs(rx) <= 1e-4 && std::fabs(ry) <= 1e-4)
            return position;
    }
    return std::nullopt;
}

}  // namespace vormelin
