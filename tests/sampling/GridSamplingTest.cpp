/*
 * Checks sampleGrid, which walks nodes over x and y from -1 to 1, asks a TerrainQuery for
 * positions and fills a PointTable with numbered rows. FakeTerrain derives its answers from the
 * node, records the queries and can fail or answer wrongly at one chosen query; BatchTerrain gives
 * the same answers a grid row at a time through the same single query, so both walks can be
 * compared. Tests set the fake's fields before a run, then compare its records with the table, the
 * progress and the failure. Query numbers run on from one run to the next unless positions is
 * cleared.
 */
#include "sampling/GridSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/TableRows.h"
#include "table/CellText.h"

namespace vormelin {
namespace {

// Answers every node with values derived from (x, y), and records the
// order of queries.
struct FakeTerrain : TerrainQuery {
    // The query is recorded before it can fail, so a failing node counts among the positions. The
    // corner (-1, -1) answers latitude 29, longitude 113 and altitude 100 × -1 × -1 = 100.
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override
    {
        const int id = static_cast<int>(positions.size());
        positions.push_back({at.x, at.y});
        log.push_back("query " + std::to_string(id));
        TerrainPoint point{30 + at.y, 114 + at.x, fixedAltitude ? 7.5 : 100 * at.x * at.y};
        // Without answerInstead the query fails. With it the query succeeds but one member is
        // overwritten; a wrongValue other than "lat" or "lon" selects the altitude.
        if (id == failAt) {
            if (!answerInstead)
                return terrainFailure(failure, problem);
            (wrongValue == "lat" ? point.latitude : wrongValue == "lon" ? point.longitude : point.altitude) =
                *answerInstead;
        }
        return point;
    }

    // Its size is also the number of the next query, so clearing it restarts the numbering that
    // failAt refers to.
    std::vector<std::pair<double, double>> positions;
    std::vector<std::string> log;
    // Query numbers start at 0, so -1 matches none and the terrain does not fail.
    int failAt = -1;
    std::string failure = "no terrain here";  // the reason position failAt fails with
    TerrainProblem problem = TerrainProblem::NoTerrain;
    std::optional<double> answerInstead;  // answered at failAt in place of a value, instead of failing
    std::string wrongValue;               // which one: "lat", "lon" or "alt"
    bool fixedAltitude = false;
    int runsBegun = 0;
    int rowsChecked = 0;
    // Rows are counted from 1, so -1 leaves the check passing.
    int viewChangesAfterRow = -1;  // checkRun fails after this many grid rows

    TerrainResult<void> beginRun() override
    {
        ++runsBegun;
        return {};
    }
    TerrainResult<void> checkRun() override
    {
        if (++rowsChecked == viewChangesAfterRow)
            return terrainFailure("the view changed", TerrainProblem::ViewChanged);
        return {};
    }
};

// The same answers, a grid row in one call, as the bus query gives them: a
// failing position ends the call with the positions before it answered.
struct BatchTerrain : FakeTerrain {
    // Collects the answers in a row of its own and appends them on success and on failure alike.
    // The number of answers therefore tells the caller which node failed: nine answers mean that
    // the tenth did.
    TerrainResult<void> pointsOnTerrain(std::span<const ViewPosition> nodes, std::vector<TerrainPoint>& answers) override
    {
        batchSizes.push_back(nodes.size());
        std::vector<TerrainPoint> row;
        for (const ViewPosition& at : nodes) {
            TerrainResult<TerrainPoint> point = pointOnTerrain(at);
            if (!point) {
                answers.insert(answers.end(), row.begin(), row.end());
                return fail(point.error());
            }
            row.push_back(*point);
        }
        answers.insert(answers.end(), row.begin(), row.end());
        return {};
    }
    std::vector<std::size_t> batchSizes;
};

TEST(GridSampling, DensitiesInTheOrderARunTestsThem)
{
    // The order is not by size: 60 by 45 steps comes last. A density counts steps, and a grid has
    // one node more each way, so 20 by 15 steps make 21 × 16 = 336 nodes.
    EXPECT_EQ(kDensityChoices[0].density, (GridDensity{20, 15}));
    EXPECT_EQ(kDensityChoices[1].density, (GridDensity{40, 30}));
    EXPECT_EQ(kDensityChoices[2].density, (GridDensity{80, 60}));
    EXPECT_EQ(kDensityChoices[3].density, (GridDensity{60, 45}));
    const int nodes[] = {336, 1271, 4941, 2806};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(kDensityChoices[k].density.nodeCount(), nodes[k]);
    // The text names nodes, not steps, so 41x31 gives 40 by 30 steps. Letter x in either case, the
    // sign × and trailing words are accepted; 40x30 is refused because none of the choices has
    // that many nodes.
    EXPECT_EQ(parseGridDensity("41x31"), (GridDensity{40, 30}));
    EXPECT_EQ(parseGridDensity("81×61"), (GridDensity{80, 60}));
    EXPECT_EQ(parseGridDensity("61×46 点"), (GridDensity{60, 45}));
    EXPECT_EQ(parseGridDensity("21X16"), (GridDensity{20, 15}));
    EXPECT_EQ(parseGridDensity("40x30"), std::nullopt);
    EXPECT_EQ(parseGridDensity(""), std::nullopt);
}

TEST(GridSampling, NodesRunRowByRowFromTheFirstCorner)
{
    PointTable table;
    // A row already in the table must be gone after the run, or the count below would be 1272.
    testing::appendRows(table, {{"1", "loaded", "from", "file"}});
    FakeTerrain terrain;
    const GridDensity density{40, 30};
    ASSERT_TRUE(sampleGrid(table, terrain, density));

    ASSERT_EQ(table.rowCount(), 1271);
    ASSERT_EQ(terrain.positions.size(), 1271u);
    for (int k = 0; k < table.rowCount(); ++k)
        ASSERT_EQ(table.cellText(k, 0), std::to_string(k + 1));
    // Takes point numbers as the table shows them, from 1, while the recorded positions count from
    // 0.
    const auto at = [&](int pointNumber) { return terrain.positions[static_cast<std::size_t>(pointNumber - 1)]; };
    EXPECT_EQ(at(1), std::make_pair(-1.0, -1.0));
    EXPECT_EQ(at(21), std::make_pair(0.0, -1.0));
    EXPECT_EQ(at(41), std::make_pair(1.0, -1.0));
    // A row has 41 nodes, so point 42 opens the second row, one step of 2 / 30 up and back at x =
    // -1.
    EXPECT_EQ(at(42), std::make_pair(-1.0, -1 + 2.0 / 30));
    EXPECT_EQ(at(1271), std::make_pair(1.0, 1.0));
    // Compared exactly with the decimal value, so x has to be worked out so that rounding errors
    // do not pile up from node to node.
    EXPECT_EQ(at(2).first, -0.95);
    EXPECT_EQ(at(3).first, -0.9);

    // Degrees to nine decimals, the altitude to the millimetre.
    EXPECT_EQ(table.cellText(41, 1), "29.066666667");
    EXPECT_EQ(table.cellText(41, 2), "113.000000000");
    EXPECT_EQ(table.cellText(0, 3), "100.000");
}

TEST(GridSampling, OddRowCountsHaveNoMiddleRow)
{
    for (const GridDensity density : {GridDensity{20, 15}, GridDensity{60, 45}}) {
        // Fifteen steps make 16 rows: row 8 lies at -1 + 2 × 7 / 15 = -1/15 and row 9 at +1/15, so
        // no row falls on y = 0. The column steps are even, so a middle column at x = 0 does
        // exist.
        const int middle = density.rowSteps / 2 + 1;  // 8 or 23, 1-based
        EXPECT_EQ(gridNodeY(middle, density), -1.0 / density.rowSteps);
        EXPECT_EQ(gridNodeY(middle + 1, density), 1.0 / density.rowSteps);
        EXPECT_EQ(gridNodeX(density.columnSteps / 2 + 1, density), 0.0);
    }
}

TEST(GridSampling, ProgressAfterEachGridRowEndsAtExactly100)
{
    PointTable table;
    FakeTerrain terrain;
    std::vector<int> positions;
    ASSERT_TRUE(sampleGrid(table, terrain, {20, 15}, [&](int p) { positions.push_back(p); }));
    // The percentage is rounded down: row 1 of 16 is 6.25 and reports 6, row 15 is 93.75 and
    // reports 93, and only the last row reports 100.
    EXPECT_EQ(positions, (std::vector<int>{6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100}));
    for (const GridDensity density : {GridDensity{40, 30}, GridDensity{80, 60}, GridDensity{60, 45}})
        EXPECT_EQ(gridRowProgress(density.gridRows(), density), 100);
}

TEST(GridSampling, ASecondRunReplacesTheFirstsRowsNumberedFromOne)
{
    PointTable table;
    FakeTerrain terrain;
    ASSERT_TRUE(sampleGrid(table, terrain, {20, 15}));
    // Only the log is cleared. The positions stay, so the second run's first query is number 336.
    terrain.log.clear();
    // Makes the second run distinguishable from the first: the last node's altitude would
    // otherwise be 100.000 again.
    terrain.fixedAltitude = true;
    ASSERT_TRUE(sampleGrid(table, terrain, {20, 15}));
    EXPECT_EQ(terrain.log[0], "query 336");
    EXPECT_EQ(table.rowCount(), 336);
    EXPECT_EQ(table.cellText(0, 0), "1");
    EXPECT_EQ(table.cellText(335, 3), "7.500");
}

TEST(GridSampling, AFailedRunNamesTheNodeAndKeepsTheTable)
{
    struct Case {
        std::string failingRead;
        const char* reason;
        TerrainProblem problem;  // the service's kind of failure, kept for the desktop program's words
        std::optional<double> answer;  // what the wrong value answers instead of failing
    };
    // The first two cases fail the query itself, so the wrong value they name plays no part. In
    // the other two the query succeeds and sampleGrid has to reject the answer: one is not a
    // number, the other is finite but outside ±100000 m and counts as NoTerrain.
    for (const Case& c : {Case{"", "no terrain here", TerrainProblem::NoTerrain, std::nullopt},
                          Case{"lon", "the read failed", TerrainProblem::Other, std::nullopt},
                          Case{"alt", "the terrain service answered a value that is not a number (latitude "
                                      "29.266666666666666, longitude 113.3, altitude nan)",
                               TerrainProblem::NotANumber, std::nan("")},
                          // A DEM's NoData that it does not declare reads as such an altitude.
                          Case{"alt", "the altitude -3.4e+38 m lies beyond the earth's surface (-100000 to 100000 m): a "
                                      "DEM gives such a value where it holds NoData without declaring it; declare it "
                                      "(gdal_edit.py -a_nodata VALUE)",
                               TerrainProblem::NoTerrain, -3.4e38}}) {
        PointTable table;
        testing::appendRows(table, {{"1", "a", "b", "c"}, {"2", "d", "e", "f"}});
        const auto before = testing::rowsOf(table);
        FakeTerrain terrain;
        // Numbered from 0, query 45 is 2 × 21 + 3, hence the third row and fourth column, where x
        // = -1 + 3 × 0.1 = -0.7.
        terrain.failAt = 45;  // grid row 3, column 4 of 21 nodes a row
        terrain.failure = c.reason;
        terrain.problem = c.problem;
        terrain.wrongValue = c.failingRead;
        terrain.answerInstead = c.answer;
        std::vector<int> progress;
        const auto run = sampleGrid(table, terrain, {20, 15}, [&](int p) { progress.push_back(p); });
        ASSERT_FALSE(run);
        const SamplingFailure* failure = &run.error();
        EXPECT_EQ(failure->gridRow, 3);
        EXPECT_EQ(failure->column, 4);
        EXPECT_EQ(failure->x, -0.7);
        EXPECT_EQ(failure->y, gridNodeY(3, {20, 15}));
        EXPECT_EQ(failure->reason, c.reason);
        EXPECT_EQ(failure->problem, c.problem);
        EXPECT_EQ(failure->message(), "sampling stopped at grid row 3, column 4 (x = -0.7, y = "
                                          + realText(gridNodeY(3, {20, 15})) + "): " + c.reason);
        // Forty-five nodes had been answered by then, so none of their rows may reach the table
        // before the run has succeeded.
        EXPECT_EQ(testing::rowsOf(table), before);
        // Progress is reported only for rows completed, here the first two.
        EXPECT_EQ(progress, (std::vector<int>{6, 12}));
        EXPECT_EQ(terrain.positions.size(), 46u);  // nothing queried after the failure
    }
}

TEST(GridSampling, BatchedRowsGiveTheRowsOfTheNodeByNodeWalk)
{
    FakeTerrain single;
    BatchTerrain batch;
    PointTable one, many;
    std::vector<int> oneProgress, manyProgress;
    const GridDensity density{60, 45};
    ASSERT_TRUE(sampleGrid(one, single, density, [&](int p) { oneProgress.push_back(p); }));
    ASSERT_TRUE(sampleGrid(many, batch, density, [&](int p) { manyProgress.push_back(p); }));
    EXPECT_EQ(testing::rowsOf(many), testing::rowsOf(one));
    EXPECT_EQ(batch.positions, single.positions);
    EXPECT_EQ(manyProgress, oneProgress);
    // Forty-six calls of 61 nodes each; the constructor's first argument is the count.
    EXPECT_EQ(batch.batchSizes, std::vector<std::size_t>(46, 61));  // one call per grid row
    EXPECT_EQ(batch.runsBegun, 1);
    EXPECT_EQ(batch.rowsChecked, 46);

    // A failing node of a batch: the nodes before it were taken, the node is
    // named as in the node-by-node walk, and the table is kept.
    for (FakeTerrain* terrain : {static_cast<FakeTerrain*>(&single), static_cast<FakeTerrain*>(&batch)}) {
        // Restarts the query numbers for both terrains, so that 70 means the same node in each: 70
        // − 61 = 9 places into the second row, which is column 10.
        terrain->positions.clear();
        terrain->log.clear();
        terrain->failAt = 70;  // grid row 2, column 10 of 61 nodes a row
    }
    const std::string before = testing::rowsOf(one)[5][1];
    const auto oneFailure = sampleGrid(one, single, density);
    const auto manyFailure = sampleGrid(many, batch, density);
    ASSERT_FALSE(oneFailure);
    ASSERT_FALSE(manyFailure);
    EXPECT_EQ(manyFailure.error().message(), oneFailure.error().message());
    EXPECT_EQ(manyFailure.error().gridRow, 2);
    EXPECT_EQ(manyFailure.error().column, 10);
    EXPECT_EQ(batch.log.back(), "query 70");  // nothing asked after the failing node
    EXPECT_EQ(testing::rowsOf(many)[5][1], before);
    // The earlier full run's rows are all still there; the failed run got through only 70 nodes.
    EXPECT_EQ(many.rowCount(), 2806);
}

TEST(GridSampling, AViewChangedDuringTheRunEndsIt)
{
    PointTable table;
    testing::appendRows(table, {{"1", "a", "b", "c"}});
    const auto before = testing::rowsOf(table);
    BatchTerrain terrain;
    // The check comes after a row's nodes are fetched and before its progress is reported. Failing
    // it at row 3 therefore leaves three batches asked but only two progress values.
    terrain.viewChangesAfterRow = 3;
    std::vector<int> progress;
    const auto failure = sampleGrid(table, terrain, {20, 15}, [&](int p) { progress.push_back(p); });
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().message(), "sampling stopped after grid row 3: the view changed");
    EXPECT_EQ(testing::rowsOf(table), before);
    EXPECT_EQ(progress, (std::vector<int>{6, 12}));
    EXPECT_EQ(terrain.batchSizes.size(), 3u);

    // A service that cannot tell its view before the run fails at the first node.
    struct Absent : FakeTerrain {
        // The run has not asked for a node yet, but the failure is reported with the first node's
        // place so that it has the same form as the others.
        TerrainResult<void> beginRun() override
        {
            return terrainFailure("the service is not running", TerrainProblem::NotRunning);
        }
    } absent;
    const auto first = sampleGrid(table, absent, {20, 15});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), "sampling stopped at grid row 1, column 1 (x = -1, y = -1): the service is not running");
    EXPECT_TRUE(absent.positions.empty());
}

TEST(GridSampling, AnAnswerThatIsNotAFiniteNumberFailsTheNode)
{
    struct Case {
        const char* read;
        double value;
        const char* says;
    };
    // NaN and infinity of either sign are rejected in each of the three values. The punctuation in
    // the expected text pins the wrong value to its own place in the message.
    const Case cases[] = {
        {"lat", NAN, "(latitude nan, "},
        {"lon", INFINITY, ", longitude inf, "},
        {"alt", -NAN, ", altitude -nan)"},
        {"alt", -INFINITY, ", altitude -inf)"},
    };
    for (const Case& c : cases) {
        PointTable table;
        testing::appendRows(table, {{"1", "a", "b", "c"}});
        const auto before = testing::rowsOf(table);
        // With a batch the bad answer does not end the call: the rest of the row is answered as
        // well, and sampleGrid has to find the bad node among the answers itself.
        BatchTerrain terrain;
        terrain.failAt = 22;  // grid row 2, column 2
        terrain.wrongValue = c.read;
        terrain.answerInstead = c.value;
        const auto failure = sampleGrid(table, terrain, {20, 15});
        ASSERT_FALSE(failure) << c.read;
        EXPECT_EQ(failure.error().gridRow, 2);
        EXPECT_EQ(failure.error().column, 2);
        // Position 0 means that the reason begins with this text.
        EXPECT_EQ(failure.error().reason.find("the terrain service answered a value that is not a number ("), 0u)
            << failure.error().reason;
        EXPECT_NE(failure.error().reason.find(c.says), std::string::npos) << failure.error().reason;
        EXPECT_EQ(failure.error().problem, TerrainProblem::NotANumber);
        EXPECT_EQ(testing::rowsOf(table), before);
    }
}

TEST(GridSampling, UnusableDensityIsRefused)
{
    PointTable table;
    FakeTerrain terrain;
    EXPECT_FALSE(sampleGrid(table, terrain, GridDensity{}));
    // The density is refused before the terrain is asked anything.
    EXPECT_TRUE(terrain.positions.empty());
}

}  // namespace
}  // namespace vormelin
