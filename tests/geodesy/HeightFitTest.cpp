// Height fitting: surfaces recovered from benchmarks that lie on them, σ₀
// from benchmarks with noise of a known spread, the geometries that do not
// determine a surface, outliers, and the option text read back.
#include "geodesy/HeightFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geodesy/PlaneConversion.h"
#include "support/TableRows.h"
#include "table/PointTable.h"

namespace vormelin {
namespace {

// A 6 km × 8 km area in zone 38 and a grid of benchmarks over it.
constexpr PlanePoint kCorner{3320000, 38500000};

std::vector<HeightPoint> gridPoints(int across, int along, double (*delta)(double x, double y))
{
    std::vector<HeightPoint> points;
    for (int i = 0; i < across; ++i)
        for (int j = 0; j < along; ++j) {
            const PlanePoint p{kCorner.northing + 6000.0 * i / (across - 1), kCorner.easting + 8000.0 * j / (along - 1)};
            const double source = 40 + 3 * i + j;
            points.push_back({"P" + std::to_string(points.size() + 1), p, source,
                              source + delta((p.northing - kCorner.northing) / 1000, (p.easting - kCorner.easting) / 1000)});
        }
    return points;
}

TEST(HeightFit, ExactSurfacesAreRecoveredAndApplyAtEveryBenchmark)
{
    struct Case {
        HeightSurface surface;
        double (*delta)(double x, double y);  // km from the corner
    };
    const Case cases[] = {
        {HeightSurface::constant, [](double, double) { return -2.375; }},
        {HeightSurface::plane, [](double x, double y) { return 1.25 + 0.0125 * x - 0.03 * y; }},
        {HeightSurface::quadratic, [](double x, double y) { return 0.5 + 0.02 * x + 0.01 * y - 0.004 * x * x + 0.002 * x * y + 0.001 * y * y; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(heightSurfaceName(c.surface));
        const auto points = gridPoints(4, 5, c.delta);
        auto fit = fitHeightSurface(c.surface, points);
        ASSERT_TRUE(fit) << fit.error().message;
        ASSERT_EQ(fit->parameters.coefficients.size(), static_cast<std::size_t>(coefficientCount(c.surface)));
        EXPECT_EQ(fit->redundancy, 20 - coefficientCount(c.surface));
        ASSERT_TRUE(fit->sigma0);
        EXPECT_LT(*fit->sigma0, 2e-5);
        // The option as printed, read back, gives every benchmark its height.
        auto back = parseHeightFit(heightFitText(fit->parameters));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->coefficients, fit->parameters.coefficients);
        for (const HeightPoint& p : points)
            EXPECT_NEAR(p.sourceHeight + back->correction(p.plane), p.benchmarkHeight, 2e-5) << p.name;
        // Away from the benchmarks as well: the surface itself.
        const PlanePoint far{kCorner.northing + 9000, kCorner.easting - 3000};
        EXPECT_NEAR(back->correction(far), c.delta(9, -3), 1e-4);
        EXPECT_NEAR(back->beyondArea(far), std::hypot(9000 - 3000, -3000 - 4000) - back->reachMetres, 1);
        EXPECT_EQ(back->beyondArea(points[0].plane), 0);
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_FALSE(fit->outlier[i]);
    }
}

TEST(HeightFit, Sigma0OfNoisyBenchmarksIsTheirNoise)
{
    // 400 benchmarks with heights off a plane by N(0, 1 cm): σ₀ estimates
    // 1 cm within a few per cent (its own standard error is σ/√(2r), 3.6 %).
    std::mt19937 random(21);
    std::normal_distribution<double> noise(0, 0.01);
    auto points = gridPoints(20, 20, [](double x, double y) { return 3 + 0.05 * x + 0.02 * y; });
    for (HeightPoint& p : points)
        p.benchmarkHeight += noise(random);
    auto fit = fitHeightSurface(HeightSurface::plane, points);
    ASSERT_TRUE(fit);
    ASSERT_TRUE(fit->sigma0);
    EXPECT_NEAR(*fit->sigma0, 0.01, 0.0011);
    // a0 about the centroid: σ/√n = 0.5 mm.
    ASSERT_EQ(fit->standardErrors.size(), 3u);
    EXPECT_NEAR(fit->standardErrors[0], 0.0005, 0.0001);
    EXPECT_NEAR(fit->parameters.correction({kCorner.northing + 3000, kCorner.easting + 4000}), 3 + 0.15 + 0.08, 0.002);
}

TEST(HeightFit, OneBenchmarkOffByDecimetresIsFlagged)
{
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 0.005);
    auto points = gridPoints(3, 3, [](double x, double y) { return 1 + 0.01 * x + 0.01 * y; });
    for (HeightPoint& p : points)
        p.benchmarkHeight += noise(random);
    points[4].benchmarkHeight += 0.15;
    auto fit = fitHeightSurface(HeightSurface::plane, points);
    ASSERT_TRUE(fit);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(fit->outlier[i], i == 4) << points[i].name;
    const auto warnings = heightFitWarnings(*fit, points);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("benchmark P5 is 0.1"), std::string::npos) << warnings[0];
}

TEST(HeightFit, GeometriesThatDoNotDetermineTheSurfaceAreRefused)
{
    const auto flat = [](double, double) { return 1.0; };
    auto line = gridPoints(5, 2, flat);
    for (HeightPoint& p : line)
        p.plane.easting = kCorner.easting + (p.plane.northing - kCorner.northing) * 0.5 + 0.001 * p.sourceHeight;
    struct Case {
        HeightSurface surface;
        std::vector<HeightPoint> points;
        bool force;
        std::string reason;  // "" where it fits
    };
    const std::vector<Case> cases = {
        {HeightSurface::constant, {}, false, "needs at least 1 benchmark, not 0"},
        {HeightSurface::plane, gridPoints(2, 1, flat), false, "needs at least 3 benchmarks, not 2"},
        {HeightSurface::quadratic, gridPoints(5, 1, flat), false, "needs at least 6 benchmarks, not 5"},
        {HeightSurface::plane, line, false, "lie nearly on one line"},
        {HeightSurface::quadratic, line, false, "lie nearly on one line"},
        {HeightSurface::constant, line, false, ""},
        {HeightSurface::plane, line, true, ""},
        // Six points on one circle determine no quadratic (the circle's
        // equation adds to any solution).
        {HeightSurface::quadratic,
         [&] {
             std::vector<HeightPoint> circle;
             for (int k = 0; k < 6; ++k)
                 circle.push_back({"C" + std::to_string(k), {kCorner.northing + 2000 * std::cos(k * 1.0), kCorner.easting + 2000 * std::sin(k * 1.0)}, 10, 11});
             return circle;
         }(),
         false, "do not determine a quadratic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(heightSurfaceName(c.surface) + " of " + std::to_string(c.points.size()) + (c.force ? ", forced" : ""));
        auto fit = fitHeightSurface(c.surface, c.points, c.force);
        if (c.reason.empty()) {
            EXPECT_TRUE(fit) << fit.error().message;
        } else {
            ASSERT_FALSE(fit);
            EXPECT_NE(fit.error().message.find(c.reason), std::string::npos) << fit.error().message;
        }
    }
}

TEST(HeightFit, OptionTextsThatAreNoFitAreRefused)
{
    for (const char* text : {"", "1,2,3", "1,2,3,4,5", "1,2,3,4,5,6,7", "1,2,-1,4", "1,2,3,x", "1,2,3,1e6", "1,2,3,nan"})
        EXPECT_FALSE(parseHeightFit(text)) << text;
    auto p = parseHeightFit("3320000.5,38500000,4008,-2.5,0.001,-0.002");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->surface(), HeightSurface::plane);
    EXPECT_EQ(heightFitText(*p), "3320000.5,38500000,4008,-2.5,0.001,-0.002");
}

// The conversion writes the fitted heights, names the rows beyond the
// benchmarks' area, and a row it takes as 0 keeps its 0.
TEST(HeightFit, TheConversionAddsTheCorrectionAndNamesRowsBeyondTheArea)
{
    // Zone 38's meridian at 114°: the classical series.
    SeriesProjection series(38);
    auto at = [&](double latitude, double longitude) { return *series.project({latitude, longitude}, 0); };
    HeightFitParameters parameters{at(30, 114), 2000, {1.5, 0.1, 0}};
    HeightFitProjection projection(std::make_unique<SeriesProjection>(38), parameters);

    PointTable collection, plane;
    // Row 2 about 1 km north: +0.1 m; row 3 11 km north, 9 km beyond.
    testing::appendRows(collection, {{"1", "30", "114", "10"}, {"2", "30.009", "114", "10"}, {"3", "30.1", "114", "10"},
                                     {"4", "x", "114", "10"}});
    auto report = convertToPlaneTable(collection, plane, projection, 0.25);
    ASSERT_TRUE(report);
    EXPECT_EQ(plane.cellView(0, 3), "11.750");
    EXPECT_NEAR(std::stod(std::string(plane.cellView(1, 3))), 11.75 + 0.1 * (at(30.009, 114).northing - parameters.origin.northing) / 1000, 0.0006);
    EXPECT_EQ(plane.cellView(3, 3), "10.250");  // no position: the altitude and offset as they are
    EXPECT_EQ(report->beyondFitArea.count, 1);
    const auto warnings = conversionWarnings(*report);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("row 3 lies 9.1 km beyond"), std::string::npos) << warnings.back();
}

}  // namespace
}  // namespace vormelin
