// Grids in plane coordinates: which nodes, in which order, the limit, the
// spacing of a map scale, and a sampled grid that converts back to its
// round plane values.
#include "sampling/PlaneGrid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geodesy/PlaneConversion.h"
#include "sampling/PlaneGridSampling.h"
#include "sampling/TerrainQuery.h"
#include "support/TableRows.h"

namespace vormelin {
namespace {

TEST(PlaneGrid, NodesAreTheMultiplesInsideTheBoundsFromTheSouthWest)
{
    // Bounds on a multiple keep it; others round inwards.
    const auto grid = planeGrid({3320000, 38528990, 3320100, 38529046}, 25);
    ASSERT_TRUE(grid) << grid.error();
    EXPECT_EQ(grid->rows, 5);     // 3320000 … 3320100
    EXPECT_EQ(grid->columns, 2);  // 38529000, 38529025
    EXPECT_EQ(grid->nodeCount(), 10);
    EXPECT_EQ(grid->node(0, 0).northing, 3320000);
    EXPECT_EQ(grid->node(0, 0).easting, 38529000);
    EXPECT_EQ(grid->node(0, 1).easting, 38529025);
    EXPECT_EQ(grid->node(4, 1).northing, 3320100);

    // A spacing that is no whole number, and bounds a rounding short of it.
    const auto fine = planeGrid({0.30000000000000004, -0.7, 0.9, 0.7}, 0.3);
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ(fine->rows, 3);  // 0.3, 0.6, 0.9
    EXPECT_EQ(fine->columns, 5);  // -0.6 … 0.6
    // A single node.
    EXPECT_EQ(planeGrid({100, 100, 100, 100}, 50)->nodeCount(), 1);
}

TEST(PlaneGrid, RefusesWhatCannotBeAGrid)
{
    const std::pair<PlaneBounds, double> cases[] = {
        {{0, 0, 10, 10}, 0}, {{0, 0, 10, 10}, -5}, {{0, 0, 10, 10}, std::nan("")},
        {{10, 0, 0, 10}, 5}, {{0, 0, INFINITY, 10}, 5}, {{1, 1, 4, 4}, 5},
        {{1e300, 0, 1e300, 10}, 1},
    };
    for (const auto& [bounds, spacing] : cases)
        EXPECT_FALSE(planeGrid(bounds, spacing)) << bounds.xMin << " " << spacing;
    EXPECT_NE(planeGrid({1, 1, 4, 4}, 5).error().find("no multiple of the spacing 5 m"), std::string::npos);
}

// However large the spacing against the bounds, every node lies inside
// them: a multiple far outside is no rounding of a bound.
TEST(PlaneGrid, ASpacingBeyondTheBoundsGivesOnlyNodesInsideOrNone)
{
    struct Case {
        PlaneBounds bounds;
        double spacing;
        std::int64_t nodes;  // 0: refused
    };
    const Case cases[] = {
        {{5510000, 2500000, 5512000, 2503000}, 1e300, 0},  // 0 is a multiple, 5.5 Mm outside
        {{5510000, 2500000, 5512000, 2503000}, 1e7, 0},    // 0 and 10,000 km are multiples, far outside
        {{0.001, 0.001, 0.002, 0.002}, 1e7, 0},           // 0 lies a millimetre outside
        {{5510000, 2500000, 5512000, 2503000}, 5e6, 0},
        {{5510000, 2500000, 5512000, 2503000}, 2750, 1},  // 5511000, 2502500 alone
        {{-10, -10, 10, 10}, 1e7, 1},                     // 0 lies inside
        {{1e9 - 1, 1e9 - 1, 1e9, 1e9}, 1e7, 1},
        {{1e9 - 1e4, 1e9 - 1, 1e9 - 5000, 1e9}, 1e7, 0},
    };
    for (const Case& c : cases) {
        const auto grid = planeGrid(c.bounds, c.spacing);
        EXPECT_EQ(grid ? grid->nodeCount() : 0, c.nodes) << c.bounds.xMin << " " << c.spacing;
        if (!grid)
            continue;
        for (const PlanePoint corner : {grid->node(0, 0), grid->node(grid->rows - 1, grid->columns - 1)}) {
            EXPECT_GE(corner.northing, c.bounds.xMin);
            EXPECT_LE(corner.northing, c.bounds.xMax);
            EXPECT_GE(corner.easting, c.bounds.yMin);
            EXPECT_LE(corner.easting, c.bounds.yMax);
        }
    }
    EXPECT_EQ(planeGrid({5510000, 2500000, 5512000, 2503000}, 1e7).error(),
              "no multiple of the spacing 10000000 m lies within the bounds; widen them or take a smaller spacing");
    // Spacings beyond what a grid takes, quoted short.
    EXPECT_EQ(planeGrid({0, 0, 10, 10}, 1e300).error(), "the spacing must be from 0.001 to 10000000 metres, not 1e+300");
    EXPECT_EQ(planeGrid({0, 0, 10, 10}, 1e-300).error(), "the spacing must be from 0.001 to 10000000 metres, not 1e-300");
}

TEST(PlaneGrid, AskForALargerSpacingPastTenMillionNodes)
{
    // 10 km × 10 km: 2 m gives 25 million nodes, 3.2 m about 9.8 million.
    const auto tooMany = planeGrid({3320000, 38520000, 3330000, 38530000}, 2);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error(), "the bounds hold 25010001 nodes at a spacing of 2 m, more than the 10000000 a run may "
                               "sample; take a spacing of at least 3.2 m or smaller bounds");
    const auto suggested = planeGrid({3320000, 38520000, 3330000, 38530000}, 3.2);
    ASSERT_TRUE(suggested);
    EXPECT_LE(suggested->nodeCount(), kMaxPlaneGridNodes);
    EXPECT_TRUE(planeGrid({0, 0, 1999, 4999}, 1));  // exactly 2000 × 5000
    EXPECT_FALSE(planeGrid({0, 0, 2000, 4999}, 1));
}

TEST(PlaneGrid, SpacingOfTheMapScale)
{
    const std::pair<const char*, double> scales[] = {
        {"1:500", 15}, {"1:1000", 30}, {"1:2000", 50}, {"1:5000", 100}, {"1:10000", 200}};
    for (const auto& [text, spacing] : scales)
        EXPECT_EQ(spotHeightSpacing(*parseMapScale(text)), spacing) << text;
    for (const char* text : {"1:250", "500", "1:500 ", "1/500", ""})
        EXPECT_FALSE(parseMapScale(text)) << text;
    EXPECT_FALSE(spotHeightSpacing(2500));
}

class SlopeTerrain final : public TerrainQuery {
public:
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition) override { return terrainFailure("no view"); }
    TerrainResult<double> altitudeAt(GeodeticPoint p) override
    {
        if (p.latitude > 30.02)
            return terrainFailure("no terrain at latitude " + std::to_string(p.latitude), TerrainProblem::NoTerrain);
        return 100 + (p.latitude - 30) * 1000;
    }
};

// A DEM whose NoData is not declared answers -3.4e38 there: the run stops at
// that node, as at one without terrain, and the table stays as it was.
TEST(PlaneGridSampling, AnAltitudeBeyondTheEarthStopsTheRun)
{
    class Undeclared final : public TerrainQuery {
    public:
        TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition) override { return terrainFailure("no view"); }
        TerrainResult<double> altitudeAt(GeodeticPoint p) override { return p.longitude > 114.08 ? -3.4e38 : 12.5; }
    };
    const auto grid = planeGrid({3320000, 38500000, 3320000, 38510000}, 5000);  // 114, 114.05, 114.1 degrees east
    ASSERT_TRUE(grid);
    PointTable table;
    testing::appendRows(table, {{"old", "", "", ""}});
    SeriesProjection series;
    Undeclared terrain;
    const auto run = samplePlaneGrid(table, *grid, series, terrain, nullptr);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().column, 3);
    EXPECT_NE(run.error().message().find("the altitude -3.4e+38 m lies beyond the earth's surface"), std::string::npos)
        << run.error().message();
    EXPECT_EQ(testing::rowsOf(table), (std::vector<testing::Row>{{"old", "", "", ""}}));
}

TEST(PlaneGridSampling, SampledNodesConvertBackToTheirRoundPlaneValues)
{
    const auto grid = planeGrid({3320000, 38528000, 3320100, 38528050}, 50);
    ASSERT_TRUE(grid);
    PointTable table;
    testing::appendRows(table, {{"old", "", "", ""}});
    SeriesProjection series;
    SlopeTerrain terrain;
    std::vector<int> progress;
    const auto run = samplePlaneGrid(table, *grid, series, terrain, [&](int percent) { progress.push_back(percent); });
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    ASSERT_EQ(table.rowCount(), 6);
    EXPECT_EQ(table.cellText(0, 0), "1");
    EXPECT_EQ(table.cellText(5, 0), "6");

    PointTable plane;
    convertToPlaneTable(table, plane);
    for (int r = 0; r < 6; ++r) {
        const PlanePoint node = grid->node(r / 2, r % 2);
        EXPECT_NEAR(std::stod(plane.cellText(r, 1)), node.northing, 0.001) << r;
        EXPECT_NEAR(std::stod(plane.cellText(r, 2)), node.easting, 0.001) << r;
    }

    // A node without terrain names itself; the table keeps its rows.
    const auto north = planeGrid({3323000, 38528000, 3323100, 38528000}, 100);
    const auto failed = samplePlaneGrid(table, *north, series, terrain);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message().substr(0, 87),
              "sampling stopped at grid row 1, column 1 (northing 3323000.000, easting 38528000.000): ");
    EXPECT_EQ(table.rowCount(), 6);
}

}  // namespace
}  // namespace vormelin
