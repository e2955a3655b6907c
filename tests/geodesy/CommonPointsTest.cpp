// The common-point file and the four-parameter fit through a projection.
#include "geodesy/CommonPoints.h"

#include <gtest/gtest.h>

namespace vormelin {
namespace {

TEST(CommonPoints, ReadsBothLayoutsWithCommasOrBlanks)
{
    const auto points = parseCommonPoints("# control points of the site\r\n"
                                          "K1,30.0012,114.3001,3320290.114,38528955.870\r\n"
                                          "\r\n"
                                          "  K2\t30.0100 114.3100  61.2  3321266.003 38529917.551 58.9\n"
                                          "K3, 30.02 , 114.29 ,3322373.5,38527991.2");
    ASSERT_TRUE(points) << points.error().message;
    ASSERT_EQ(points->size(), 3u);
    const CommonPoint& k1 = (*points)[0];
    EXPECT_EQ(k1.name, "K1");
    EXPECT_EQ(k1.line, 2);
    EXPECT_EQ(k1.wgs84.latitude, 30.0012);
    EXPECT_EQ(k1.local.easting, 38528955.870);
    EXPECT_FALSE(k1.height);
    const CommonPoint& k2 = (*points)[1];
    EXPECT_EQ(k2.line, 4);
    EXPECT_EQ(k2.height, 61.2);
    EXPECT_EQ(k2.local.northing, 3321266.003);
    EXPECT_EQ(k2.localHeight, 58.9);
    EXPECT_EQ((*points)[2].wgs84.longitude, 114.29);
}

TEST(CommonPoints, NameTheLineAndFieldThatDoNotRead)
{
    using Kind = CommonPointsError::Kind;
    const struct {
        const char* text;
        Kind kind;
        int line;
        const char* message;
    } cases[] = {
        {"K1,30,114.3,3320000\n", Kind::fieldCount, 1,
         "line 1 has 4 fields; a common point takes name, latitude, longitude, northing, "
         "easting, or name, latitude, longitude, height, northing, easting, height"},
        {"\nK1,30,114.3,3320000,38500000x\n", Kind::notANumber, 2, "line 2 (K1): the easting \"38500000x\" is not a number"},
        {"K1,3320000,38500000,30,114.3\n", Kind::noPosition, 1,
         "line 1 (K1): latitude 3320000 and longitude 38500000 are no position in "
         "decimal degrees"},
        {"K1,30,114.3,,3320000,38500000,5\n", Kind::notANumber, 1, "line 1 (K1): the height \"\" is not a number"},
        // Numbers beyond sense, named rather than fitted into "nan".
        {"K1,30,114.3,1e308,38500000\n", Kind::beyondSense, 1,
         "line 1 (K1): the northing 1e+308 m is no place in any plane system; northing and easting are metres from "
         "-1e9 to 1e9"},
        {"K1,30,114.3,1e308,3320000,38500000,5\n", Kind::beyondSense, 1,
         "line 1 (K1): the height 1e+308 m is no height of the earth's surface; heights are metres from -100000 to "
         "100000"},
    };
    for (const auto& bad : cases) {
        const auto parsed = parseCommonPoints(bad.text);
        ASSERT_FALSE(parsed) << bad.text;
        EXPECT_EQ(parsed.error().message, bad.message);
        EXPECT_EQ(parsed.error().kind, bad.kind) << bad.text;
        EXPECT_EQ(parsed.error().line, bad.line) << bad.text;
    }
    EXPECT_TRUE(parseCommonPoints("")->empty());
}

TEST(CommonPoints, FourParametersThroughTheSeriesCarryItOntoTheLocalSystem)
{
    // A local system: the series turned by 20" and moved, its scale 15 ppm off.
    const FourParameters truth{-85.25, 140.5, 20, 15};
    std::vector<CommonPoint> points;
    int line = 1;
    for (const GeodeticPoint p : {GeodeticPoint{30.01, 114.29}, {30.05, 114.33}, {29.98, 114.36}}) {
        CommonPoint point;
        point.name = "P" + std::to_string(line);
        point.line = line++;
        point.wgs84 = p;
        point.local = applyFourParameters(truth, projectGaussKruger3(p));
        points.push_back(point);
    }
    SeriesProjection series;
    const auto report = fitFourParameters(series, points);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_NEAR(report->parameters.dX, truth.dX, 1e-4);
    EXPECT_NEAR(report->parameters.dY, truth.dY, 1e-4);
    EXPECT_NEAR(report->parameters.angleSeconds, truth.angleSeconds, 1e-6);
    EXPECT_NEAR(report->parameters.scalePpm, truth.scalePpm, 1e-6);
    ASSERT_EQ(report->residuals.size(), 3u);
    EXPECT_EQ(report->residuals[2].name, "P3");
    EXPECT_LT(report->rms, 1e-5);
    EXPECT_TRUE(report->warnings.empty());

    // Northing and easting swapped in the local column: a fit far off.
    for (CommonPoint& point : points)
        std::swap(point.local.northing, point.local.easting);
    const auto swapped = fitFourParameters(series, points);
    ASSERT_TRUE(swapped);
    ASSERT_EQ(swapped->warnings.size(), 1u);
    EXPECT_NE(swapped->warnings[0].find("northing and easting are not swapped"), std::string::npos);
}

}  // namespace
}  // namespace vormelin
