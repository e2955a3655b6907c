#include "geodesy/TargetSystem.h"

#include <cctype>
#include <cmath>

#include "table/CellText.h"

namespace vormelin {

std::optional<Datum> parseDatum(std::string_view text)
{
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "wgs84")
        return Datum::wgs84;
    if (lower == "cgcs2000")
        return Datum::cgcs2000;
    if (lower == "xian80" || lower == "xian1980")
        return Datum::xian80;
    if (lower == "beijing54" || lower == "beijing1954")
        return Datum::beijing54;
    return std::nullopt;
}

std::string datumName(Datum datum)
{
    switch (datum) {
    case Datum::wgs84: return "WGS 84";
    case Datum::cgcs2000: return "CGCS2000";
    case Datum::xian80: return "Xian 1980";
    case Datum::beijing54: return "Beijing 1954";
    }
    return {};
}

bool TargetSystem::hasShorthand() const noexcept
{
    return datum || zoneWidth || centralMeridian || !zonePrefix || projectionHeight || projectionLatitude;
}

bool TargetSystem::needsProj() const noexcept
{
    return !definition.empty() || hasShorthand() || helmert;
}

namespace {

Failure<CrsError> usage(std::string message)
{
    return fail(CrsError{CrsError::Kind::usage, std::move(message)});
}

bool finite(const SevenParameters& p) noexcept
{
    return std::isfinite(p.tx) && std::isfinite(p.ty) && std::isfinite(p.tz) && std::isfinite(p.rx)
        && std::isfinite(p.ry) && std::isfinite(p.rz) && std::isfinite(p.scalePpm);
}

}  // namespace

Result<void, CrsError> checkTargetSystem(const TargetSystem& s)
{
    if (!s.definition.empty() && (s.hasShorthand() || s.zone))
        return usage("--to gives the whole system; --datum, --zone-width, --zone, --central-meridian, "
                     "--no-zone-prefix and --projection-height build one of their own: give one or the other");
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
        return usage("--central-meridian takes degrees east from -180 to 360, not " + realText(*s.centralMeridian));
    if (s.projectionHeight && !(*s.projectionHeight >= -1000 && *s.projectionHeight <= 10000))
        return usage("--projection-height takes the height of the projection surface in metres, from -1000 to "
                     "10000, not " + realText(*s.projectionHeight));
    if (s.projectionLatitude && !s.projectionHeight)
        return usage("--projection-latitude goes with --projection-height: it says where the earth's radius for the "
                     "projection surface is taken");
    if (s.projectionLatitude && !(std::fabs(*s.projectionLatitude) < 90))
        return usage("--projection-latitude takes degrees between -90 and 90, not " + realText(*s.projectionLatitude));
    if (s.helmert && s.definition.empty() && !s.datum)
        return usage("--helmert carries WGS 84 into another datum: name it with --datum or --to");
    if (s.helmert && !finite(*s.helmert))
        return usage("--helmert takes seven numbers");
    if (s.helmert && !(std::fabs(s.helmert->scalePpm) < 100000))
        return usage("the scale of --helmert is in parts per million; " + realText(s.helmert->scalePpm)
                     + " ppm would stretch the earth by a tenth or more");
    if (s.planeTransform
        && !(std::isfinite(s.planeTransform->dX) && std::isfinite(s.planeTransform->dY)
             && std::isfinite(s.planeTransform->angleSeconds) && std::isfinite(s.planeTransform->scalePpm)))
        return usage("--plane-transform takes four numbers");
    if (s.planeTransform && !(s.planeTransform->scalePpm > -1e6))
        return usage("the scale of --plane-transform is in parts per million and must be above -1000000");
    return {};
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
