// The plane projection the conversion works through: the classical series
// taken back by unproject, the four parameters on top of another projection,
// and the conversion through a projection that can fail.
#include "geodesy/PlaneProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "geodesy/PlaneConversion.h"
#include "support/TableRows.h"

namespace vormelin {
namespace {

using testing::appendRows;
using testing::Row;
using testing::rowsOf;

TEST(SeriesProjection, UnprojectFindsThePositionOfRoundPlaneValues)
{
    struct Case {
        std::optional<int> zone;
        PlanePoint plane;
    };
    const Case cases[] = {
        {std::nullopt, {3320000, 38530000}},   // zone 38 from the prefix, east of the meridian
        {std::nullopt, {4418600, 39448700}},   // west of it
        {40, {3454100, 40640000}},             // a point of zone 41 held in zone 40
        {std::nullopt, {3320000, -2596500}},   // a western zone
    };
    for (const Case& c : cases) {
        SeriesProjection series(c.zone);
        const auto position = unproject(series, c.plane, 0);
        ASSERT_TRUE(position) << position.error().message;
        const auto again = series.project(*position, 0);
        EXPECT_NEAR(again->northing, c.plane.northing, 1.5e-8);  // the series' own inverse
        EXPECT_NEAR(again->easting, c.plane.easting, 1.5e-8);
    }
}

TEST(SeriesProjection, AnEastingBeyondItsZoneIsNoPositionOfItsOwnZone)
{
    // 38,700,000 lies 200 km east of meridian 114, past the zone's edge at
    // 115.5: in its own zone that position would carry prefix 39.
    SeriesProjection own;
    const auto outside = unproject(own, {3320000, 38700000}, 0);
    ASSERT_FALSE(outside);
    EXPECT_NE(outside.error().message.find("lies outside zone 38"), std::string::npos) << outside.error().message;
    EXPECT_EQ(outside.error().kind, ProjectionError::Kind::outsideZone);
    SeriesProjection held(38);
    EXPECT_TRUE(unproject(held, {3320000, 38700000}, 0));
    const auto noZone = unproject(own, {3320000, 99500000}, 0);  // no zone 99
    ASSERT_FALSE(noZone);
    EXPECT_EQ(noZone.error().kind, ProjectionError::Kind::noZone) << noZone.error().message;
}

// One zone for every point takes the points of that zone and of its
// neighbours; further out the series is no projection (at 114° from the
// meridian its northing lies beyond the pole), and it says so.
TEST(SeriesProjection, OneZoneReachesItsNeighboursAndNoFurther)
{
    struct Case {
        std::optional<int> zone;
        double longitude;
        bool reaches;
    };
    const Case cases[] = {
        {38, 114.3, true},  {38, 118.5, true},  {38, 109.5, true}, {38, 118.5001, false}, {38, 109.4999, false},
        {0, 114.3, false},  {60, 179, true},    {-60, 179, false},  // the series does not go round the globe
        {std::nullopt, 114.3, true}, {std::nullopt, -179.9, true},
    };
    for (const Case& c : cases) {
        SeriesProjection series(c.zone);
        const auto plane = series.project({30, c.longitude}, 0);
        EXPECT_EQ(series.reaches({30, c.longitude}), c.reaches) << c.longitude;
        EXPECT_EQ(static_cast<bool>(plane), c.reaches) << c.longitude;
    }
    SeriesProjection zero(0);
    EXPECT_EQ(zero.project({30, 114.3}, 0).error().kind, ProjectionError::Kind::beyondReach);
    EXPECT_EQ(zero.project({30, 114.3}, 0).error().message,
              "longitude 114.3 lies 114.3° from the central meridian of zone 0 (0°), and a 3-degree zone takes points "
              "up to 4.5° either side of it: give the point's own zone, 38, or leave out --zone");
}

TEST(SeriesProjection, NamesTheTransverseMercatorOfItsZone)
{
    EXPECT_EQ(SeriesProjection().zoneOf({30, 114.3}), 38);
    EXPECT_EQ(SeriesProjection(40).zoneOf({30, 114.3}), std::nullopt);
    EXPECT_EQ(SeriesProjection().crsDefinition(38),
              "+proj=tmerc +lat_0=0 +lon_0=114 +k=1 +x_0=38500000 +y_0=0 +datum=WGS84 +units=m +no_defs +type=crs");
    EXPECT_EQ(SeriesProjection(-3).crsDefinition(std::nullopt),
              "+proj=tmerc +lat_0=0 +lon_0=-9 +k=1 +x_0=-2500000 +y_0=0 +datum=WGS84 +units=m +no_defs +type=crs");
}

TEST(FourParameterProjection, TransformsAfterTheBaseAndUnprojectsThroughIt)
{
    const FourParameters p{-120.5, 80.25, 3.5, -12};
    FourParameterProjection local(std::make_unique<SeriesProjection>(), p, false);
    const GeodeticPoint point{30, 114.3};
    const PlanePoint expected = applyFourParameters(p, projectGaussKruger3(point));
    const PlanePoint plane = *local.project(point, 0);
    EXPECT_EQ(plane.northing, expected.northing);
    EXPECT_EQ(plane.easting, expected.easting);
    const auto back = unproject(local, plane, 0);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->latitude, 30, 1e-10);
    EXPECT_NEAR(back->longitude, 114.3, 1e-10);
    EXPECT_EQ(local.crsDefinition(38), "");
    EXPECT_NE(FourParameterProjection(std::make_unique<SeriesProjection>(), p, true).crsDefinition(38), "");
}

// A projection that has no answer west of 100°E.
class EastOnly final : public PlaneProjection {
public:
    Result<PlanePoint, ProjectionError> project(GeodeticPoint p, double elevation) override
    {
        if (p.longitude < 100)
            return fail(ProjectionError{"outside the system's area"});
        return PlanePoint{p.latitude * 1000 + elevation, p.longitude * 1000};
    }
    Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double) override
    {
        return GeodeticPoint{plane.northing / 1000, plane.easting / 1000};
    }
    std::optional<int> zoneOf(GeodeticPoint) const override { return std::nullopt; }
    std::string crsDefinition(std::optional<int>) const override { return {}; }
    std::unique_ptr<PlaneProjection> clone() const override { return std::make_unique<EastOnly>(); }
};

TEST(PlaneConversionThroughAProjection, AddsTheHeightOffsetAndFailsWholeOnARowWithoutAnswer)
{
    PointTable collection, plane;
    appendRows(plane, {{"1", "x", "y", "z"}});
    appendRows(collection, {{"1", "30", "114.3", "50"}, {"2", "", "", "7"}});
    EastOnly projection;
    const auto report = convertToPlaneTable(collection, plane, projection, -1.5);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->withoutNumber.count, 1);
    // The elevation reaches the projection unchanged; only the offset moves
    // the written one. A row without a number that the system cannot map
    // keeps its place with plane values 0.
    EXPECT_EQ(rowsOf(plane), (std::vector<Row>{{"1", "x", "y", "z"},
                                               {"2", "30050.000", "114300.000", "48.500"},
                                               {"3", "0.000", "0.000", "5.500"}}));

    PointTable west;
    appendRows(west, {{"1", "30", "114.3", "50"}, {"2", "30", "99.5", "50"}});
    const auto failed = convertToPlaneTable(west, plane, projection, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "row 2 (latitude 30, longitude 99.5): outside the system's area");
    EXPECT_EQ(plane.rowCount(), 3);  // nothing appended
}

// A system whose answer lies beyond any place (a false northing of 1e9 m,
// an easting of 300 digits) has no answer there: the row fails the run as
// one without an answer does, and no file gets the number.
TEST(PlaneConversionThroughAProjection, AnAnswerBeyondAnyPlaceIsNone)
{
    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "114.3", "50"}});
    FourParameterProjection near(std::make_unique<SeriesProjection>(), {1e9 - 4e6, 0, 0, 0}, false);
    EXPECT_TRUE(convertToPlaneTable(collection, plane, near, std::nullopt));
    FourParameterProjection far(std::make_unique<SeriesProjection>(), {1e9, 0, 0, 0}, false);
    const auto failed = convertToPlaneTable(collection, plane, far, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message().rfind("row 1 (latitude 30, longitude 114.3): the system gives no plane "
                                             "coordinates within 1e9 m there (northing 1003320151.288",
                                             0),
              0u)
        << failed.error().message();
    EXPECT_EQ(plane.rowCount(), 1);
}

TEST(PlaneConversionThroughAProjection, SeriesGivesTheBytesOfTheClassicalPath)
{
    PointTable collection;
    appendRows(collection, {{"1", "30", "114.3", "-0"}, {"2", "39.9", "116.4", "43.21875"}});
    PointTable classical, through;
    convertToPlaneTable(collection, classical, 40);
    SeriesProjection series(40);
    ASSERT_TRUE(convertToPlaneTable(collection, through, series, std::nullopt));
    EXPECT_EQ(rowsOf(through), rowsOf(classical));
}

// A fixed zone or meridian more than half a zone from a row: one warning for
// the run, naming the farthest row and its scale error; none where each point
// takes its own zone, and none on the boundary itself.
TEST(PlaneConversionThroughAProjection, RowsFarFromAFixedMeridianAreNamedOnce)
{
    PointTable collection;
    appendRows(collection, {{"1", "30", "114.2", "1"}, {"2", "30", "115.5", "1"}, {"3", "30", "112", "1"},
                            {"4", "30", "117.5", "1"}, {"5", "纬度", "117.5", "1"}});
    struct Case {
        std::unique_ptr<PlaneProjection> projection;
        std::string warning;  // "" for none
    };
    Case cases[2];
    cases[0] = {std::make_unique<FourParameterProjection>(std::make_unique<SeriesProjection>(38), FourParameters{}, true),
                "row 4 lies 3.5° east of the central meridian 114°, more than the zone's half-width of 1.5°: the "
                "projection stretches lengths there by 1408 ppm (1.4 m a kilometre); check that --zone or "
                "--central-meridian is the one of the area (1 other row lies beyond the half-width too)"};
    cases[1] = {std::make_unique<SeriesProjection>(), ""};
    for (Case& c : cases) {
        PointTable plane;
        const auto report = convertToPlaneTable(collection, plane, *c.projection, std::nullopt, 2);
        ASSERT_TRUE(report);
        const std::vector<std::string> warnings = conversionWarnings(*report);
        const std::string last = warnings.empty() ? "" : warnings.back();
        EXPECT_EQ(last.find("central meridian") == std::string::npos ? "" : last, c.warning);
        EXPECT_EQ(farFromMeridianWarning(*c.projection, collection), c.warning);
    }
}

}  // namespace
}  // namespace vormelin
