#include "geodesy/TargetSystem.h"

#include <cctype>
#include <cmath>
#include <initializer_list>

#include "table/CellText.h"

namespace vormelin {
namespace {

// The codes and ellipsoids are the EPSG dataset's: WGS 84 (datum 6326,
// ellipsoid 7030), CGCS2000 (datum 1043, ellipsoid 1024), Xian 1980 (datum
// 6610 on the IAG 1975 ellipsoid, 7049) and Beijing 1954 (datum 6214 on
// Krassowsky 1940, 7024). In the order of the enum.
constexpr DatumFacts kDatums[] = {
    {Datum::wgs84, "WGS 84", "wgs84", "", "4326", "6326", "World Geodetic System 1984", {6378137, 298.257223563}},
    {Datum::cgcs2000, "CGCS2000", "cgcs2000", "", "4490", "1043", "China 2000", {6378137, 298.257222101}},
    {Datum::xian80, "Xian 1980", "xian80", "xian1980", "4610", "6610", "Xian 1980", {6378140, 298.257}},
    {Datum::beijing54, "Beijing 1954", "beijing54", "beijing1954", "4214", "6214", "Beijing 1954", {6378245, 298.3}},
};

}  // namespace

std::span<const DatumFacts> knownDatums() noexcept
{
    return kDatums;
}

const DatumFacts& datumFacts(Datum datum) noexcept
{
    return kDatums[static_cast<std::size_t>(datum)];
}

std::optional<Datum> parseDatum(std::string_view text)
{
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const DatumFacts& facts : kDatums)
        if (lower == facts.option || (!facts.optionAlias.empty() && lower == facts.optionAlias))
            return facts.datum;
    return std::nullopt;
}

std::string datumName(Datum datum)
{
    return std::string(datumFacts(datum).name);
}

bool TargetSystem::hasShorthand() const noexcept
{
    return datum || zoneWidth || centralMeridian || !zonePrefix || projectionHeight || projectionLatitude;
}

bool TargetSystem::needsProj() const noexcept
{
    return !definition.empty() || hasShorthand() || helmert || epoch;
}

namespace {

Failure<CrsError> usage(std::string message)
{
    return fail(CrsError{CrsError::Kind::usage, std::move(message)});
}

}  // namespace

Result<void, CrsError> checkTargetSystem(const TargetSystem& s)
{
    if (!s.definition.empty() && (s.hasShorthand() || s.zone))
        return usage("--to gives the whole system; --datum, --zone-width, --zone, --central-meridian, "
                     "--no-zone-prefix and --projection-height build one of their own: give one or the other");
    if (s.epoch && !(*s.epoch >= kEarliestEpoch && *s.epoch <= kLatestEpoch))
        return usage("--epoch takes the year the positions were observed, from " + wholeNumberText(static_cast<std::int64_t>(kEarliestEpoch))
                     + " to " + wholeNumberText(static_cast<std::int64_t>(kLatestEpoch)) + " (2025.5 is mid-2025), not " + numberText(*s.epoch));
    if (s.epoch && s.helmert)
        return usage("--epoch carries the positions to CGCS2000 by the plate's motion; --helmert gives a "
                     "transformation of its own: give one or the other");
    if (s.epoch && s.definition.empty() && s.datum != Datum::cgcs2000)
        return usage("--epoch carries positions observed then to CGCS2000: give --datum cgcs2000 (or a CGCS2000 "
                     "system with --to)");
    const int width = s.zoneWidth.value_or(3);
    if (width != 3 && width != 6)
        return usage("--zone-width takes 3 or 6 (degrees), not " + wholeNumberText(width));
    if (s.zone && s.centralMeridian)
        return usage("--zone and --central-meridian both choose the central meridian: give one");
    if (s.zone && width == 6 && (*s.zone < 1 || *s.zone > 60))
        return usage("a 6-degree zone is numbered from 1 to 60 (zone n has its central meridian at 6n - 3), not "
                     + wholeNumberText(*s.zone));
    if (s.zone && width == 3 && (*s.zone < -60 || *s.zone > 60))
        return usage("a 3-degree zone is numbered from -60 to 60 (zone n has its central meridian at 3n), not "
                     + wholeNumberText(*s.zone));
    if (s.centralMeridian && !(*s.centralMeridian >= -180 && *s.centralMeridian <= 360))
        return usage("--central-meridian takes degrees east from -180 to 360, not " + numberText(*s.centralMeridian));
    if (s.projectionHeight && !(*s.projectionHeight >= -1000 && *s.projectionHeight <= 10000))
        return usage("--projection-height takes the height of the projection surface in metres, from -1000 to "
                     "10000, not " + numberText(*s.projectionHeight));
    if (s.projectionLatitude && !s.projectionHeight)
        return usage("--projection-latitude goes with --projection-height: it says where the earth's radius for the "
                     "projection surface is taken");
    if (s.projectionLatitude && !(std::fabs(*s.projectionLatitude) < 90))
        return usage("--projection-latitude takes degrees between -90 and 90, not "
                     + numberText(*s.projectionLatitude));
    if (s.helmert && s.definition.empty() && !s.datum)
        return usage("--helmert carries WGS 84 into another datum: name it with --datum or --to");
    if (s.helmert)
        if (Result<void, std::string> checked = checkSevenParameters(*s.helmert); !checked)
            return usage(std::move(checked.error()));
    if (s.planeTransform)
        if (Result<void, std::string> checked = checkFourParameters(*s.planeTransform); !checked)
            return usage(std::move(checked.error()));
    return {};
}

namespace {

// Whether every value lies within -limit ... limit (NaN does not).
bool within(std::initializer_list<double> values, double limit) noexcept
{
    for (const double value : values)
        if (!(std::fabs(value) <= limit))
            return false;
    return true;
}

// "1e+308", or for several values the first one out of range.
std::string firstBeyond(std::initializer_list<double> values, double limit)
{
    for (const double value : values)
        if (!(std::fabs(value) <= limit))
            return numberText(value);
    return {};
}

}  // namespace

Result<void, std::string> checkFourParameters(const FourParameters& p)
{
    if (!within({p.dX, p.dY}, kPlaneCoordinateLimit))
        return fail("--plane-transform takes dX and dY in metres from -1e9 to 1e9, not "
                    + firstBeyond({p.dX, p.dY}, kPlaneCoordinateLimit));
    if (!within({p.angleSeconds}, 648000))
        return fail("--plane-transform takes the angle in arc-seconds from -648000 to 648000 (half a turn either "
                    "way), not " + numberText(p.angleSeconds));
    if (!(p.scalePpm > -1e6 && p.scalePpm <= 1e6))
        return fail("--plane-transform takes the scale in parts per million above -1000000 and up to 1000000 (a "
                    "scale factor above 0 and up to 2), not " + numberText(p.scalePpm));
    return {};
}

Result<void, std::string> checkSevenParameters(const SevenParameters& p)
{
    if (!within({p.tx, p.ty, p.tz}, 1e7))
        return fail("--helmert takes translations in metres from -10000000 to 10000000 (a datum shift is smaller "
                    "than the earth), not " + firstBeyond({p.tx, p.ty, p.tz}, 1e7));
    if (!within({p.rx, p.ry, p.rz}, 3600))
        return fail("--helmert takes rotations in arc-seconds from -3600 to 3600 (a degree; datums turn by a few), "
                    "not " + firstBeyond({p.rx, p.ry, p.rz}, 3600));
    if (!(std::fabs(p.scalePpm) < 100000))
        return fail("the scale of --helmert is in parts per million; " + numberText(p.scalePpm)
                    + " ppm would stretch the earth by a tenth or more");
    return {};
}

double zoneReachDegrees(int zoneWidth) noexcept
{
    return 1.5 * zoneWidth;
}

std::string beyondZoneReach(int zoneWidth, std::optional<int> zone, double meridian, double longitude,
                            double difference)
{
    const std::string degrees = numberText(std::round(std::fabs(difference) * 1000) / 1000);
    const std::string reach = numberText(zoneReachDegrees(zoneWidth));
    if (!zone)
        return "longitude " + numberText(longitude) + " lies " + degrees + "° from the central meridian "
            + numberText(meridian) + "°, and a system takes points up to " + reach
            + "° either side of its meridian: give a central meridian near the points";
    return "longitude " + numberText(longitude) + " lies " + degrees + "° from the central meridian of zone "
        + wholeNumberText(*zone) + " (" + numberText(meridian) + "°), and a " + wholeNumberText(zoneWidth)
        + "-degree zone takes points up to " + reach + "° either side of it: give the point's own zone, "
        + wholeNumberText(zoneOfLongitude(zoneWidth, longitude)) + ", or leave out --zone";
}

namespace {

// The meridian of a system with one zone or meridian for every point, and
// the longitude's distance from it as the projection takes it: PROJ the
// shorter way round, the series as it stands.
bool oneMeridian(const TargetSystem& s, double longitude, double& meridian, double& difference) noexcept
{
    if (!s.definition.empty() || (!s.zone && !s.centralMeridian))
        return false;
    meridian = s.zone ? centralMeridianOfZone(s.zoneWidth.value_or(3), *s.zone) : *s.centralMeridian;
    difference = s.needsProj() ? std::remainder(longitude - meridian, 360.0) : longitude - meridian;
    return true;
}

}  // namespace

bool withinZoneReach(const TargetSystem& s, double longitude) noexcept
{
    double meridian = 0, difference = 0;
    return !oneMeridian(s, longitude, meridian, difference)
        || std::fabs(difference) <= zoneReachDegrees(s.zoneWidth.value_or(3));
}

std::string zoneReachProblem(const TargetSystem& s, double longitude)
{
    double meridian = 0, difference = 0;
    if (withinZoneReach(s, longitude) || !oneMeridian(s, longitude, meridian, difference))
        return {};
    return beyondZoneReach(s.zoneWidth.value_or(3), s.zone, meridian, longitude, difference);
}

int zoneOfLongitude(int zoneWidth, double longitudeDegrees) noexcept
{
    if (zoneWidth == 6) {
        double l = std::fmod(longitudeDegrees, 360.0);
        if (!std::isfinite(l))
            return 0;
        if (l < 0)
            l += 360;
        const int zone = static_cast<int>(std::floor(l / 6)) + 1;
        return zone > 60 ? 60 : zone;
    }
    return gaussKrugerZone3(longitudeDegrees);
}

double centralMeridianOfZone(int zoneWidth, int zone) noexcept
{
    return zoneWidth == 6 ? 6.0 * zone - 3 : 3.0 * zone;
}

double projectionSurfaceScale(const Ellipsoid& ellipsoid, double heightMetres, double latitudeDegrees) noexcept
{
    return 1 + heightMetres / meanRadiusOfCurvature(ellipsoid, latitudeDegrees);
}

}  // namespace vormelin
