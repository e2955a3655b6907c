// Target systems through PROJ, judged by PROJ itself through definitions
// written out here by hand (explicit +proj=tmerc pipelines with the datum's
// ellipsoid, the Helmert in the other convention), never by the code's own
// construction: the shorthands, the zones, a projection surface, seven and
// four parameters, the systems refused, and the fit of seven parameters.
#include "geodesy/proj/ProjPlaneProjection.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>

#include "geodesy/PlaneConversion.h"
#include "geodesy/PlaneProjection.h"
#include "support/TableRows.h"

namespace vormelin::crs {
namespace {

// A PROJ pipeline on (longitude, latitude, height) in degrees giving
// (easting, northing).
class Pipeline {
public:
    // Every reference pipeline starts by turning degrees into radians, because PROJ's tmerc, utm
    // and cart steps take angles in radians; the steps passed in begin after that. The context is
    // declared before the operation and so is created first, which the second initializer relies
    // on.
    explicit Pipeline(const std::string& steps)
        : context_(proj_context_create()),
          operation_(proj_create(context_, ("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad " + steps).c_str()))
    {
    }
    ~Pipeline()
    {
        // The operation belongs to the context it was created in, so it has to be destroyed first.
        proj_destroy(operation_);
        proj_context_destroy(context_);
    }
    // The destructor frees both handles, so a copy would free them a second time.
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // PROJ takes longitude before latitude and gives x as the easting, while PlanePoint holds the
    // northing first; both swaps happen here. HUGE_VAL as the fourth coordinate means that no time
    // is given.
    PlanePoint operator()(GeodeticPoint p, double height = 0) const
    {
        // A fatal ASSERT cannot be used in a function that returns a value, so a pipeline PROJ
        // could not parse is recorded as a failure and the test runs on.
        EXPECT_NE(operation_, nullptr);
        const PJ_COORD c = proj_trans(operation_, PJ_FWD, proj_coord(p.longitude, p.latitude, height, HUGE_VAL));
        return {c.xy.y, c.xy.x};
    }

private:
    PJ_CONTEXT* context_;
    PJ* operation_;
};

std::string number(double value)
{
    // Seventeen significant digits bring a double back unchanged when PROJ parses the text, so a
    // scale factor written into a pipeline loses nothing. The longest such text, with sign and
    // exponent, is 24 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Runs the option check before the construction, so a system used in a positive test must pass
// both. On failure it records the message and returns an empty result, whose projection a caller
// that wants to carry on has to test first.
BuiltProjection build(const TargetSystem& system, const ProjectionRequest& request = {})
{
    EXPECT_TRUE(checkTargetSystem(system));
    auto built = makePlaneProjection(system, request);
    if (!built) {
        ADD_FAILURE() << built.error().message;
        return {};
    }
    return std::move(*built);
}

// Projects one point both ways and compares northing and easting separately, to a millimetre each.
// The ASSERT leaves only this helper; the calling test goes on with its next check.
void expectWithinMillimetre(PlaneProjection& projection, const Pipeline& reference, GeodeticPoint p, double height = 0)
{
    const auto mine = projection.project(p, height);
    ASSERT_TRUE(mine) << mine.error().message;
    const PlanePoint expected = reference(p, height);
    EXPECT_NEAR(mine->northing, expected.northing, 0.001) << p.latitude << ", " << p.longitude;
    EXPECT_NEAR(mine->easting, expected.easting, 0.001) << p.latitude << ", " << p.longitude;
}

const GeodeticPoint kWuhan{30.5, 114.3};
const GeodeticPoint kNanjing{32.06, 118.8};

TEST(Crs, Cgcs2000ThreeDegreeZonesWithAndWithoutPrefix)
{
    // A 3-degree zone's meridian is three times its number, 38 × 3 = 114, and the prefixed false
    // easting is 38 × 1,000,000 + 500,000 = 38,500,000.
    TargetSystem zone38;
    zone38.datum = Datum::cgcs2000;
    zone38.zone = 38;
    BuiltProjection prefixed = build(zone38);
    expectWithinMillimetre(*prefixed.projection, Pipeline("+step +proj=tmerc +lon_0=114 +k=1 +x_0=38500000 +ellps=GRS80"),
                           kWuhan);
    EXPECT_EQ(prefixed.name, "CGCS2000 / 3-degree Gauss-Kruger zone 38");
    EXPECT_NE(prefixed.projection->crsDefinition(std::nullopt).find("ID[\"EPSG\",4526]"), std::string::npos);

    // Without the prefix the meridian stays and only the false easting falls to 500,000. That is a
    // different registered system, so the name and the EPSG code must change with it.
    zone38.zonePrefix = false;
    BuiltProjection bare = build(zone38);
    expectWithinMillimetre(*bare.projection, Pipeline("+step +proj=tmerc +lon_0=114 +k=1 +x_0=500000 +ellps=GRS80"), kWuhan);
    EXPECT_EQ(bare.name, "CGCS2000 / 3-degree Gauss-Kruger CM 114E");
    EXPECT_NE(bare.projection->crsDefinition(std::nullopt).find("ID[\"EPSG\",4547]"), std::string::npos);

    // Each point in its own zone: Nanjing in zone 40 (meridian 120).
    TargetSystem own;
    // With neither zone nor meridian set, the zone is chosen per point, so one projection has to
    // agree with two reference pipelines.
    own.datum = Datum::cgcs2000;
    BuiltProjection each = build(own);
    expectWithinMillimetre(*each.projection, Pipeline("+step +proj=tmerc +lon_0=114 +x_0=38500000 +ellps=GRS80"), kWuhan);
    expectWithinMillimetre(*each.projection, Pipeline("+step +proj=tmerc +lon_0=120 +x_0=40500000 +ellps=GRS80"), kNanjing);
    EXPECT_EQ(each.projection->zoneOf(kNanjing), 40);
    // A projection with many zones has no single definition, so the zone wanted is passed in; the
    // single-zone systems above are asked with nullopt.
    EXPECT_NE(each.projection->crsDefinition(40).find("ID[\"EPSG\",4528]"), std::string::npos);
}

TEST(Crs, SixDegreeZones)
{
    TargetSystem six;
    six.datum = Datum::cgcs2000;
    // A 6-degree zone's number is the whole part of longitude / 6 plus one, and its meridian is 6
    // × zone − 3: 118.8 / 6 = 19.8 gives zone 20 and 117°, 123.1 / 6 = 20.5 gives zone 21 and
    // 123°.
    six.zoneWidth = 6;
    BuiltProjection each = build(six);
    // 114.3 lies in 6-degree zone 20 (meridian 117), 118.8 too; 123.1 in 21.
    const Pipeline zone20("+step +proj=tmerc +lon_0=117 +x_0=20500000 +ellps=GRS80");
    expectWithinMillimetre(*each.projection, zone20, kWuhan);
    expectWithinMillimetre(*each.projection, zone20, kNanjing);
    expectWithinMillimetre(*each.projection, Pipeline("+step +proj=tmerc +lon_0=123 +x_0=21500000 +ellps=GRS80"),
                           {41.8, 123.1});
    // Fixing the zone turns the per-point system into a single one, which is needed here because
    // points without a prefix no longer say which zone they are in.
    six.zone = 20;
    six.zonePrefix = false;
    BuiltProjection bare = build(six);
    expectWithinMillimetre(*bare.projection, Pipeline("+step +proj=tmerc +lon_0=117 +x_0=500000 +ellps=GRS80"), kWuhan);
    EXPECT_NE(bare.projection->crsDefinition(std::nullopt).find("ID[\"EPSG\",4509]"), std::string::npos);
}

// One zone or meridian for every point takes points up to 1.5 zone widths
// from its meridian, measured the shorter way round as PROJ does; further
// out PROJ's answer is no survey coordinate, and the projection says so.
TEST(Crs, OneZoneOrMeridianReachesTheNeighbouringZonesRoundTheGlobe)
{
    TargetSystem zone60;  // 6-degree zone 60: meridian 357°, that is 3° west
    zone60.datum = Datum::cgcs2000;
    zone60.zoneWidth = 6;
    zone60.zone = 60;
    TargetSystem meridian300;
    meridian300.datum = Datum::cgcs2000;
    // 300° is 60° west, so the longitudes tested against it are written as negative numbers and
    // have to be wrapped before the distance is taken.
    meridian300.centralMeridian = 300;
    struct Case {
        const TargetSystem* system;
        double longitude;
        bool reaches;
    };
    // Zone 60 reaches 9° from 357°: 5.9 is 8.9° away and accepted, 6.1 is 9.1° away, and -12.5 is
    // 9.5° away on the other side. The meridian at 300° has the default 3-degree width and reaches
    // 4.5°: -64.4 is 4.4° away, -55.4 is 4.6° away.
    const Case cases[] = {
        {&zone60, -1, true}, {&zone60, 5.9, true}, {&zone60, 6.1, false}, {&zone60, -12.5, false},
        {&meridian300, -60, true}, {&meridian300, -64.4, true}, {&meridian300, -55.4, false},
    };
    // The limit can be asked in three ways: by reaches(), by project() itself and by
    // zoneReachProblem() from the options alone. They must agree for each longitude, or a point
    // promised to work would be refused later.
    for (const Case& c : cases) {
        BuiltProjection built = build(*c.system);
        const auto plane = built.projection->project({45, c.longitude}, 0);
        EXPECT_EQ(built.projection->reaches({45, c.longitude}), c.reaches) << c.longitude;
        EXPECT_EQ(static_cast<bool>(plane), c.reaches) << c.longitude;
        EXPECT_EQ(zoneReachProblem(*c.system, c.longitude).empty(), c.reaches) << c.longitude;
    }
    // A point across Greenwich from the 0 to 360 form of the meridian: -1 lies 2° east of 357, and
    // the easting must come out near 60,500,000 rather than be thrown off by a 358° difference.
    BuiltProjection built = build(zone60);
    expectWithinMillimetre(*built.projection, Pipeline("+step +proj=tmerc +lon_0=357 +x_0=60500000 +ellps=GRS80"),
                           {45, -1});
    // The distance is counted across 0°, 6.1 + 3 = 9.1, and the zone suggested is the point's own,
    // the whole part of 6.1 / 6 plus one = 2.
    EXPECT_EQ(built.projection->project({45, 6.1}, 0).error().message,
              "longitude 6.1 lies 9.1° from the central meridian of zone 60 (357°), and a 6-degree zone takes points up "
              "to 9° either side of it: give the point's own zone, 2, or leave out --zone");
}

TEST(Crs, ArbitraryCentralMeridianWithAProjectionSurface)
{
    TargetSystem local;
    local.datum = Datum::cgcs2000;
    // 113.75 is no zone's meridian, so there is no zone number to put before the easting and the
    // false easting is the plain 500,000.
    local.centralMeridian = 113.75;
    local.projectionHeight = 850;
    // The request carries the area's latitude, 30.4, which the radius of the projection surface is
    // computed from when the system itself gives none.
    BuiltProjection built = build(local, ProjectionRequest{30.4});
    // R = a√(1 − e²) / (1 − e² sin² φ) on GRS80 at the area's latitude.
    const double a = 6378137, f = 1 / 298.257222101, e2 = f * (2 - f);
    const double s = std::sin(30.4 * M_PI / 180);
    // R is the ellipsoid's mean radius of curvature, about 6,367,668 m here, so k = 1 + 850 / R is
    // about 1.0001335: lengths grow by some 13 cm per kilometre to suit a surface 850 m up.
    const double R = a * std::sqrt(1 - e2) / (1 - e2 * s * s);
    const double k = 1 + 850 / R;
    expectWithinMillimetre(*built.projection,
                           Pipeline("+step +proj=tmerc +lon_0=113.75 +k=" + number(k) + " +x_0=500000 +ellps=GRS80"), kWuhan);
    EXPECT_EQ(built.name, "CGCS2000 / 3-degree Gauss-Kruger CM 113.75E (projection surface 850 m)");
    ASSERT_FALSE(built.notes.empty());
    // Eleven characters are the leading 1, the point and nine decimals. The note has to show the
    // factor to that many digits so that a user can compare it with other software.
    EXPECT_NE(built.notes[0].find("scale factor " + number(k).substr(0, 11)), std::string::npos) << built.notes[0];

    // The latitude given wins over the area's.
    local.projectionLatitude = 31;
    BuiltProjection fixed = build(local, ProjectionRequest{30.4});
    const double s31 = std::sin(31 * M_PI / 180);
    expectWithinMillimetre(*fixed.projection,
                           Pipeline("+step +proj=tmerc +lon_0=113.75 +k="
                                    + number(1 + 850 / (a * std::sqrt(1 - e2) / (1 - e2 * s31 * s31)))
                                    + " +x_0=500000 +ellps=GRS80"),
                           kWuhan);
    // With no latitude in the system and none in the request the radius cannot be computed. This
    // counts as a usage error, since the caller can cure it by giving a latitude.
    local.projectionLatitude.reset();
    const auto noLatitude = makePlaneProjection(local);
    ASSERT_FALSE(noLatitude);
    EXPECT_EQ(noLatitude.error().kind, CrsError::Kind::usage);
}

TEST(Crs, SevenParametersInEitherConventionAndWithTheElevation)
{
    // Coordinate-frame parameters; the reference states them in the position
    // vector convention, the rotations' signs turned.
    TargetSystem xian;
    xian.datum = Datum::xian80;
    xian.zone = 38;
    // Three shifts in metres, three rotations in arcseconds and the scale in parts per million,
    // followed by the sign convention of the rotations. The reference below has +rx=1.21 where
    // -1.21 stands here; shifts and scale are the same in both conventions.
    xian.helmert = SevenParameters{-92.3, 57.6, 104.1, -1.21, 2.05, 3.44, -2.7, RotationConvention::coordinateFrame};
    BuiltProjection built = build(xian);
    const Pipeline reference("+step +proj=cart +ellps=WGS84 +step +proj=helmert +x=-92.3 +y=57.6 +z=104.1 +rx=1.21 "
                             "+ry=-2.05 +rz=-3.44 +s=-2.7 +convention=position_vector +step +inv +proj=cart +ellps=IAU76 "
                             "+step +proj=tmerc +lon_0=114 +x_0=38500000 +ellps=IAU76");
    EXPECT_TRUE(built.projection->usesElevation());
    // The height enters the geocentric coordinates before the rotation, so agreement at height 0
    // alone would not show that it is passed on.
    for (const double height : {0.0, 1500.0, 4200.0})
        expectWithinMillimetre(*built.projection, reference, kWuhan, height);
    // The rotations turn a high point by more than a millimetre.
    const PlanePoint low = *built.projection->project(kWuhan, 0);
    const PlanePoint high = *built.projection->project(kWuhan, 4200);
    // A rotation of 2 arcseconds is about 1e-5 rad, which over 4200 m moves a point by some 4 cm,
    // well above the limit of 1 cm.
    EXPECT_GT(std::hypot(high.northing - low.northing, high.easting - low.easting), 0.01);
    EXPECT_NE(built.projection->crsDefinition(std::nullopt).find("ID[\"EPSG\",2362]"), std::string::npos);

    // The plane point goes back to the position it came from.
    const PlanePoint round{std::round(low.northing), std::round(low.easting)};
    const auto back = unproject(*built.projection, round, 1500);
    ASSERT_TRUE(back) << back.error().message;
    const PlanePoint again = *built.projection->project(*back, 1500);
    EXPECT_NEAR(again.northing, round.northing, 1e-4);
    EXPECT_NEAR(again.easting, round.easting, 1e-4);
}

TEST(Crs, FourParametersAfterADatumWithoutTransformation)
{
    // Beijing 1954 with four parameters: the positions projected on the
    // Krassowsky ellipsoid as they are, then PROJ's 2D helmert on (east,
    // north), whose scale is the factor 1 + m.
    TargetSystem beijing;
    beijing.datum = Datum::beijing54;
    beijing.zoneWidth = 6;
    beijing.zone = 20;
    // The order is north shift, east shift, rotation in arcseconds, scale in parts per million.
    // PROJ's x is the easting, so 86.5 goes to +x and -31.25 to +y, and 12.5 ppm becomes the
    // factor 1.0000125.
    beijing.planeTransform = FourParameters{-31.25, 86.5, -1.75, 12.5};
    BuiltProjection built = build(beijing);
    // The projection moves into the wrapper, so only the notes of built are used from here on. The
    // scale acts on the full easting with its prefix: 20,500,000 × 12.5e-6 is about 256 m, so
    // removing the prefix first would fail the comparison by far.
    FourParameterProjection local(std::move(built.projection), *beijing.planeTransform, true);
    expectWithinMillimetre(local,
                           Pipeline("+step +proj=tmerc +lon_0=117 +x_0=20500000 +ellps=krass +step +proj=helmert +x=86.5 "
                                    "+y=-31.25 +theta=-1.75 +s=" + number(1 + 12.5e-6)),
                           kNanjing);
    EXPECT_NE(local.crsDefinition(std::nullopt).find("Beijing 1954"), std::string::npos);
    ASSERT_FALSE(built.notes.empty());
    EXPECT_NE(built.notes[0].find("the four parameters carry them into Beijing 1954"), std::string::npos);
}

TEST(Crs, AnyDefinitionPROJReadsInItsOwnAxisOrder)
{
    struct Case {
        const char* definition;
        const char* reference;
    };
    // The three definitions differ in axis order, datum, scale and false northing, yet project()
    // must return northing and easting in the same members for all of them. A missed swap would be
    // off by thousands of kilometres.
    const Case cases[] = {
        {"EPSG:4549", "+step +proj=tmerc +lon_0=120 +x_0=500000 +ellps=GRS80"},  // northing first
        {"EPSG:32650", "+step +proj=utm +zone=50 +ellps=WGS84"},                 // easting first
        {"+proj=tmerc +lon_0=118.5 +k=1.00002 +x_0=50000 +y_0=-3500000 +datum=WGS84 +units=m",
         "+step +proj=tmerc +lon_0=118.5 +k=1.00002 +x_0=50000 +y_0=-3500000 +ellps=WGS84"},
    };
    for (const Case& c : cases) {
        TargetSystem system;
        system.definition = c.definition;
        BuiltProjection built = build(system);
        // build() has already recorded a failure if the projection is empty; skipping it lets the
        // remaining definitions still be tested.
        if (built.projection)
            expectWithinMillimetre(*built.projection, Pipeline(c.reference), kNanjing);
    }
}

TEST(Crs, RefusesWhatCannotGiveSurveyCoordinates)
{
    struct Case {
        TargetSystem system;
        CrsError::Kind kind;
        const char* part;
    };
    TargetSystem xian;
    xian.datum = Datum::xian80;
    TargetSystem beijing;
    beijing.datum = Datum::beijing54;
    beijing.zone = 39;
    // Sets nothing but the definition, since a zone or datum next to it would be a contradiction
    // of its own.
    const auto to = [](const char* definition) {
        TargetSystem s;
        s.definition = definition;
        return s;
    };
    // noTransformation stands for systems PROJ can read but cannot reach dependably from WGS 84;
    // definition stands for those it cannot read or whose axes or units do not suit plane survey
    // coordinates. EPSG:2385 shows that a datum named through a code is refused like one named by
    // option.
    const Case cases[] = {
        {xian, CrsError::Kind::noTransformation, "no transformation at all from WGS 84 to Xian 1980"},
        {beijing, CrsError::Kind::noTransformation, "to Beijing 1954 cover only a few oil basins"},
        {to("EPSG:2385"), CrsError::Kind::noTransformation, "Xian 1980"},
        {to("EPSG:4490"), CrsError::Kind::definition, "is a geographic system"},
        {to("EPSG:2046"), CrsError::Kind::definition, "no axes pointing north and east"},
        {to("EPSG:2263"), CrsError::Kind::definition, "is not in metres"},
        {to("EPSG:99999999"), CrsError::Kind::definition, "PROJ cannot read the system \"EPSG:99999999\""},
        {to("+proj=tmerc +lon_0=117 +ellps=GRS80"), CrsError::Kind::noTransformation,
         "no dependable transformation from WGS 84 to Unknown based on GRS"},
    };
    for (const Case& c : cases) {
        const auto built = makePlaneProjection(c.system);
        ASSERT_FALSE(built) << c.part;
        EXPECT_EQ(built.error().kind, c.kind) << built.error().message;
        EXPECT_NE(built.error().message.find(c.part), std::string::npos) << built.error().message;
    }
    // Four parameters to follow, or the fit of them, take the datum as it is.
    EXPECT_TRUE(makePlaneProjection(xian, ProjectionRequest{std::nullopt, true}));
    // The mere presence of four parameters lifts the refusal of this same code above; their values
    // are left at the defaults.
    TargetSystem withFour = to("EPSG:2385");
    withFour.planeTransform = FourParameters{};
    EXPECT_TRUE(makePlaneProjection(withFour));
}

TEST(Crs, OptionsThatContradictEachOther)
{
    // Reads error() straight away, so it is meant only for systems that checkTargetSystem refuses.
    const auto message = [](const TargetSystem& s) { return checkTargetSystem(s).error().message; };
    TargetSystem s;
    s.definition = "EPSG:4549";
    s.zone = 40;
    EXPECT_NE(message(s).find("--to gives the whole system"), std::string::npos);
    // Each case starts again from defaults; an option left over from the case before could trigger
    // its own message first.
    s = {};
    s.zone = 61;
    s.zoneWidth = 6;
    EXPECT_NE(message(s).find("6-degree zone is numbered from 1 to 60"), std::string::npos);
    s = {};
    s.zone = 38;
    s.centralMeridian = 114;
    EXPECT_NE(message(s).find("give one"), std::string::npos);
    s = {};
    s.helmert = SevenParameters{};
    EXPECT_NE(message(s).find("name it with --datum or --to"), std::string::npos);
    s = {};
    // A width other than 3 or 6 degrees is refused.
    s.zoneWidth = 4;
    EXPECT_FALSE(checkTargetSystem(s));
    s = {};
    // A latitude for the projection surface has no use without the surface's height.
    s.projectionLatitude = 30;
    EXPECT_FALSE(checkTargetSystem(s));

    // A plain zone on the default datum, even with four parameters after it, is handled without
    // PROJ. Dropping the zone prefix is enough to require it.
    TargetSystem classical;
    classical.zone = 38;
    EXPECT_FALSE(classical.needsProj());
    classical.planeTransform = FourParameters{};
    EXPECT_FALSE(classical.needsProj());
    classical.zonePrefix = false;
    EXPECT_TRUE(classical.needsProj());
}

TEST(Crs, EachPointInItsOwnZoneStaysInTheZoneOfItsPrefix)
{
    TargetSystem own;
    own.datum = Datum::cgcs2000;
    BuiltProjection built = build(own);
    // The prefix 38 fixes the zone for the way back. 38,520,000 is 20 km east of meridian 114.
    // 38,690,000 is 190 km east, while at this latitude, about 30.5°, half a zone of 1.5° is only
    // some 144 km wide, so the position falls into zone 39's area.
    const auto inside = unproject(*built.projection, {3380000, 38520000}, 0);
    ASSERT_TRUE(inside) << inside.error().message;
    const auto outside = unproject(*built.projection, {3380000, 38690000}, 0);
    ASSERT_FALSE(outside);
    EXPECT_NE(outside.error().message.find("lies outside zone 38"), std::string::npos) << outside.error().message;

    // A clone for another thread answers the same.
    const auto copy = built.projection->clone();
    EXPECT_EQ(copy->project(kNanjing, 0)->easting, built.projection->project(kNanjing, 0)->easting);
}

TEST(Crs, ConvertsOnSeveralThreadsAsOnOne)
{
    // Enough rows for several blocks, each thread with a clone of its own;
    // the points cross from zone 38 into 39, so clones build zones anew.
    PointTable collection;
    // Longitudes run from 115.200 to 115.899 and start again every 700 rows, so they pass 115.5,
    // where zone 38 ends, a hundred times and both zones turn up all through the table.
    for (int i = 0; i < 70000; ++i) {
        const int r = collection.appendRow();
        collection.setCellText(r, 0, std::to_string(i + 1));
        collection.setCellText(r, 1, std::to_string(30 + (i % 100) * 0.001));
        collection.setCellText(r, 2, std::to_string(115.2 + (i % 700) * 0.001));
        collection.setCellText(r, 3, "100");
    }
    TargetSystem system;
    system.datum = Datum::xian80;
    system.helmert = SevenParameters{-92.3, 57.6, 104.1, -1.21, 2.05, 3.44, -2.7, RotationConvention::coordinateFrame};
    BuiltProjection built = build(system);
    PointTable one, several;
    ASSERT_TRUE(convertToPlaneTable(collection, one, *built.projection, std::nullopt, 1));
    ASSERT_TRUE(convertToPlaneTable(collection, several, *built.projection, std::nullopt, 4));
    // The texts of all cells are compared in order, so a block written to the wrong place or a
    // different last digit shows up.
    EXPECT_EQ(vormelin::testing::rowsOf(several), vormelin::testing::rowsOf(one));
    // The last row has 69999 % 700 = 699, longitude 115.899, so its easting must begin with 39.
    // This proves that the data really crossed the zone boundary.
    EXPECT_EQ(one.cellText(69999, 2).substr(0, 2), "39");
}

TEST(Crs, SevenParametersFittedFromSyntheticCommonPoints)
{
    // Local coordinates made by hand through PROJ with known parameters, and
    // the heights above the local ellipsoid they come with.
    const std::string shift = "+step +proj=cart +ellps=WGS84 +step +proj=helmert +x=24.5 +y=-131.2 +z=-70.8 +rx=0.9 "
                              "+ry=-2.3 +rz=1.6 +s=3.1 +convention=coordinate_frame +step +inv +proj=cart +ellps=IAU76";
    // Pipeline returns only the plane position, so the local height needs an operation of its own.
    // It stops after the inverse cart step, where z is the height above the IAU76 ellipsoid.
    PJ_CONTEXT* context = proj_context_create();
    PJ* toLocal = proj_create(context, ("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad " + shift).c_str());
    ASSERT_NE(toLocal, nullptr);
    const Pipeline truth("+step +proj=cart +ellps=WGS84 +step +proj=helmert +x=24.5 +y=-131.2 +z=-70.8 +rx=0.9 "
                         "+ry=-2.3 +rz=1.6 +s=3.1 +convention=coordinate_frame +step +inv +proj=cart +ellps=IAU76 "
                         "+step +proj=tmerc +lon_0=117 +x_0=39500000 +ellps=IAU76");
    std::vector<CommonPoint> points;
    const GeodeticPoint positions[] = {{31.80, 116.95}, {31.95, 117.30}, {31.70, 117.45}, {32.10, 117.05}, {31.85, 117.20}};
    int line = 1;
    for (const GeodeticPoint& p : positions) {
        CommonPoint point;
        point.name = "G" + std::to_string(line);
        point.line = line++;
        point.wgs84 = p;
        // line has already been incremented here, so G1 gets 20 + 15 × 2 = 50 m and G5 gets 110 m.
        // The same height feeds both the plane position and the local height, which keeps the
        // point consistent.
        point.height = 20.0 + 15 * line;
        point.local = truth(p, *point.height);
        point.localHeight = proj_trans(toLocal, PJ_FWD, proj_coord(p.longitude, p.latitude, *point.height, HUGE_VAL)).xyz.z;
        points.push_back(point);
    }
    proj_destroy(toLocal);
    proj_context_destroy(context);
    TargetSystem xian;
    xian.datum = Datum::xian80;
    xian.zone = 39;
    // Five points give fifteen coordinates for seven unknowns. In an area about half a degree wide
    // shifts and rotations can largely offset each other, so the parameters are held to wider
    // limits than the residuals, which must stay below 0.1 mm.
    const auto exact = fitSevenParameters(xian, points, RotationConvention::coordinateFrame);
    ASSERT_TRUE(exact);
    EXPECT_NEAR(exact->parameters.tx, 24.5, 0.01);
    EXPECT_NEAR(exact->parameters.ty, -131.2, 0.01);
    EXPECT_NEAR(exact->parameters.tz, -70.8, 0.01);
    EXPECT_NEAR(exact->parameters.rx, 0.9, 1e-3);
    EXPECT_NEAR(exact->parameters.ry, -2.3, 1e-3);
    EXPECT_NEAR(exact->parameters.rz, 1.6, 1e-3);
    EXPECT_NEAR(exact->parameters.scalePpm, 3.1, 1e-3);
    EXPECT_LT(exact->rms, 1e-4);
    EXPECT_LT(exact->rmsUp, 1e-4);
    ASSERT_EQ(exact->residuals.size(), points.size());
    // Residuals come back in the order of the points given, so index 4 belongs to the fifth point.
    EXPECT_EQ(exact->residuals[4].name, "G5");

    // Local heights above the geoid rather than the ellipsoid (here 3.5 m
    // less) are taken up by the parameters: the plane positions still fit.
    for (CommonPoint& point : points)
        *point.localHeight -= 3.5;
    const auto levelled = fitSevenParameters(xian, points, RotationConvention::coordinateFrame);
    ASSERT_TRUE(levelled);
    // Only the plane fit is checked here, and to 1 mm instead of 0.1 mm, because the changed
    // heights shift the parameters away from the true ones.
    EXPECT_LT(levelled->rms, 0.001);

    // One point without a height refuses the whole fit; it is not left out in favour of the four
    // others.
    points[0].height.reset();
    EXPECT_FALSE(fitSevenParameters(xian, points, RotationConvention::coordinateFrame));
}

}  // namespace
}  // namespace vormelin::crs
