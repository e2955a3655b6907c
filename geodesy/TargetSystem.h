// The plane system the survey files are wanted in, as the user states it:
// any coordinate reference system PROJ reads, or one built from the usual
// Chinese choices (datum, zone width, zone or central meridian, zone prefix,
// projection surface), with the user's own datum and plane transformations.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "geodesy/Helmert.h"
#include "geodesy/PlaneTransform.h"

namespace vormelin {

enum class Datum { wgs84, cgcs2000, xian80, beijing54 };

// What the project knows of a datum, in one table (TargetSystem.cpp): its
// names, its EPSG codes and its ellipsoid.
struct DatumFacts {
    Datum datum;
    std::string_view name;           // as messages and system names say it: "WGS 84"
    std::string_view option;         // what --datum takes: "wgs84"
    std::string_view optionAlias;    // also taken ("xian1980"), or empty
    std::string_view geographicCrs;  // the EPSG code of its geographic 2D system: "4326"
    std::string_view datumCode;      // the EPSG code of the datum: "6326"
    std::string_view projDatumName;  // how PROJ's database names the datum
    Ellipsoid ellipsoid;
};
std::span<const DatumFacts> knownDatums() noexcept;
const DatumFacts& datumFacts(Datum datum) noexcept;

// "wgs84", "cgcs2000", "xian80", "beijing54" (also "xian1980",
// "beijing1954"), any case.
std::optional<Datum> parseDatum(std::string_view text);
// "WGS 84", "CGCS2000", "Xian 1980", "Beijing 1954".
std::string datumName(Datum datum);

struct TargetSystem {
    // A whole definition PROJ reads ("EPSG:4549", a PROJ string, WKT,
    // PROJJSON); excludes the shorthands below.
    std::string definition;

    // The shorthands; any of them builds a Gauss-Krüger system (transverse
    // Mercator, scale 1 on the central meridian, false easting 500 km).
    std::optional<Datum> datum;          // WGS 84 when not given
    std::optional<int> zoneWidth;        // 3 (when not given) or 6 degrees
    std::optional<int> zone;             // one zone for every point
    std::optional<double> centralMeridian;  // an arbitrary meridian, degrees; no zone, no prefix
    bool zonePrefix = true;              // the zone number × 1,000,000 m in front of the easting
    std::optional<double> projectionHeight;    // metres: scale 1 + H / R on the central meridian
    std::optional<double> projectionLatitude;  // where R is taken, degrees

    // From WGS 84 to the target datum, in place of any other.
    std::optional<SevenParameters> helmert;
    // In the plane after the projection.
    std::optional<FourParameters> planeTransform;

    // The system of the source heights (the collection's altitudes): a
    // vertical system PROJ reads ("EPSG:3855", EGM2008 height) or WGS 84's
    // ellipsoidal heights ("EPSG:4979"); empty when not stated. A target
    // with a vertical part (a compound --to) carries them into it.
    std::string heightSystem;
    // The epoch (decimal year) the WGS 84 positions were observed at, taken
    // as ITRF2014 then: carried to CGCS2000 (ITRF97 at 2000.0) by PROJ's
    // frame transformation and ITRF2014's Eurasian plate motion model.
    std::optional<double> epoch;

    // Whether any shorthand is given (zone alone is not one: it keeps the
    // classical series).
    bool hasShorthand() const noexcept;
    // Whether the system needs PROJ at all: without it the files keep the
    // classical series in 3-degree zones on WGS 84.
    bool needsProj() const noexcept;
};

// What makes a system unusable. usage: the options contradict each other or
// are out of range; noTransformation: the target datum has no dependable
// transformation from WGS 84 and none was given; definition: PROJ cannot use
// the definition (not a CRS, not projected, not in metres, ...).
struct CrsError {
    enum class Kind { usage, noTransformation, definition };
    Kind kind = Kind::usage;
    std::string message;
};

// The epochs --epoch takes: GNSS positions of ITRF2014's time.
inline constexpr double kEarliestEpoch = 1990, kLatestEpoch = 2100;

// Checks the combination and the ranges, without PROJ.
Result<void, CrsError> checkTargetSystem(const TargetSystem& system);

// The ranges of the transformations' parameters, so that every point they
// carry stays a finite place; the message names the option and its range.
// Four: dX and dY within kPlaneCoordinateLimit, the angle within half a turn
// (648000 arc-seconds) either way, the scale factor 1 + m from 0 (exclusive)
// to 2. Seven: translations within 10,000 km (larger than the earth's
// radius is no datum shift), rotations within a degree (3600 arc-seconds:
// datums turn by a few, and the small-angle form holds only for small
// angles), the scale within 100000 ppm.
Result<void, std::string> checkFourParameters(const FourParameters& parameters);
Result<void, std::string> checkSevenParameters(const SevenParameters& parameters);

// How far from its central meridian a system with one zone or meridian for
// every point (--zone, --central-meridian) takes points: its own zone and the
// whole neighbouring zone on either side, 1.5 zone widths (4.5° for 3-degree
// zones, 9° for 6-degree ones). Against PROJ's exact transverse Mercator the
// classical series is within 2 mm at 4.5° (tests/geodesy/GaussKrugerTest.cpp),
// 1 cm off at 6°, 0.2 m at 9°, 1.5 m at 12° and 50 m at 20°; at 114° its
// northing lies beyond the pole.
double zoneReachDegrees(int zoneWidth) noexcept;

// Why a longitude lies beyond that reach: difference is its distance from
// the meridian as the projection takes it (the series as it stands, PROJ
// the shorter way round). zone is the zone, or nullopt for an arbitrary
// meridian.
std::string beyondZoneReach(int zoneWidth, std::optional<int> zone, double meridian, double longitude,
                            double difference);
// The same for a target system: whether it takes the longitude (every
// system of per-point zones does, and --to), and why not.
bool withinZoneReach(const TargetSystem& system, double longitude) noexcept;
std::string zoneReachProblem(const TargetSystem& system, double longitude);

// The zone a longitude falls in: 3-degree zones as the classical series
// numbers them (zone n from 3n − 1.5 to 3n + 1.5), 6-degree zones 1 to 60
// (zone n from 6n − 6 to 6n, longitudes taken into 0 … 360).
int zoneOfLongitude(int zoneWidth, double longitudeDegrees) noexcept;
// The central meridian of a zone: 3n, or 6n − 3.
double centralMeridianOfZone(int zoneWidth, int zone) noexcept;

// The scale factor on the central meridian that puts the projection surface
// at a height: 1 + H / R, R the mean radius of curvature √(M·N) of the
// ellipsoid at the latitude.
double projectionSurfaceScale(const Ellipsoid& ellipsoid, double heightMetres, double latitudeDegrees) noexcept;

}  // namespace vormelin
