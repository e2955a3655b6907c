// The streaming sample against the table-based walks of the desktop
// program: the same bytes, progress and failures, on one thread and many,
// with blocks of any size.
#include "streams/SampleStreams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/CollectionFile.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGridSampling.h"

namespace vormelin {
namespace {

struct StringSink : OutputSink {
    std::string bytes;
    int appends = 0;
    int failOnAppend = -1;  // this append fails
    Result<void, FileError> append(std::string_view more) override
    {
        if (appends++ == failOnAppend)
            return fail(FileError{"out.txt", "No space left on device", true});
        bytes += more;
        return {};
    }
};

// Terrain everywhere but in a hole, its altitude a function of the
// position with all the decimals a DEM gives; answers views as the view of
// its centre and width would. Queries made for other threads are counted.
struct FieldTerrain : TerrainQuery {
    double holeLatitude = 1000;  // no terrain within 1e-4 degree of it
    double holeLongitude = 1000;
    bool notANumberInHole = false;  // answer NaN there instead of failing

    TerrainResult<double> altitudeAt(GeodeticPoint at) override
    {
        if (std::fabs(at.latitude - holeLatitude) < 1e-4 && std::fabs(at.longitude - holeLongitude) < 1e-4) {
            if (notANumberInHole)
                return std::nan("");
            return terrainFailure("no terrain at the hole", TerrainProblem::NoTerrain);
        }
        return 812.25 + 150 * std::sin(at.latitude * 97.1) * std::cos(at.longitude * 61.3);
    }
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override
    {
        const GeodeticPoint position{30.5 + 0.01 * at.y, 113.5 + 0.013 * at.x};
        TerrainResult<double> altitude = altitudeAt(position);
        if (!altitude)
            return fail(std::move(altitude).error());
        return TerrainPoint{position.latitude, position.longitude, *altitude};
    }
};

// A terrain and the maker of more queries like it.
struct Field {
    FieldTerrain first;
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    bool makingFails = false;

    SampleTerrain terrain(bool many)
    {
        SampleTerrain t{&first, {}};
        if (many)
            t.more = [copy = first, made = made, fails = makingFails]() -> TerrainResult<std::unique_ptr<TerrainQuery>> {
                if (fails)
                    return terrainFailure("cannot open the DEM again");
                ++*made;
                return std::unique_ptr<TerrainQuery>(std::make_unique<FieldTerrain>(copy));
            };
        return t;
    }
};

SampleStreamOptions optionsOf(unsigned threads, std::size_t blockNodes, std::vector<int>* progress = nullptr)
{
    SampleStreamOptions options;
    options.threads = threads;
    options.blockNodes = blockNodes;
    if (progress)
        options.progress = [progress](int percent) { progress->push_back(percent); };
    return options;
}

TEST(SampleStreams, ViewGridIsTheTableWalksBytesOnAnyThreads)
{
    for (const GridDensity density : {GridDensity{20, 15}, GridDensity{80, 60}}) {
        Field field;
        PointTable table;
        std::vector<int> tableProgress;
        ASSERT_TRUE(sampleGrid(table, field.first, density, [&](int p) { tableProgress.push_back(p); }));
        const std::string expected = buildCollectionText(table);
        for (const unsigned threads : {1u, 3u, 8u}) {
            StringSink sink;
            std::vector<int> progress;
            *field.made = 0;
            ASSERT_TRUE(streamSampleGrid(field.terrain(true), density, sink, optionsOf(threads, 1024, &progress)));
            EXPECT_EQ(sink.bytes, expected) << threads << " threads";
            EXPECT_EQ(progress, tableProgress) << threads << " threads";
            // Readers are made only as workers need them at once: never more
            // than one a worker beside the first (how many depends on timing).
            EXPECT_LE(*field.made, static_cast<int>(threads) - 1) << threads << " threads";
        }
    }
}

TEST(SampleStreams, PlaneGridIsTheTableWalksBytesAndWarningOnAnyThreads)
{
    // Zone 38's meridian is 114°: a grid from 116.1° east lies beyond half a
    // zone, and the warning names its farthest row; in its own zone nothing
    // is far.
    struct Case {
        const char* name;
        std::optional<int> zone;
        PlaneBounds bounds;
    };
    const Case cases[] = {
        {"own zone", std::nullopt, {3375000, 38451000, 3376000, 38452300}},
        {"zone 38, east of its half-width", 38, {3375000, 38700000, 3376000, 38701300}},
    };
    for (const Case& c : cases) {
        const Result<PlaneGrid, std::string> grid = planeGrid(c.bounds, 23);
        ASSERT_TRUE(grid) << grid.error();
        SeriesProjection projection(c.zone);
        Field field;
        PointTable table;
        ASSERT_TRUE(samplePlaneGrid(table, *grid, projection, field.first));
        const std::string expected = buildCollectionText(table);
        const std::string warning = farFromMeridianWarning(projection, table);
        EXPECT_EQ(warning.empty(), !c.zone) << c.name;
        for (const unsigned threads : {1u, 4u}) {
            for (const std::size_t blockNodes : {std::size_t{1}, std::size_t{7}, std::size_t{1024}}) {
                PlaneGridNodes nodes(*grid);
                StringSink sink;
                const auto run = streamSamplePlane(nodes, projection, field.terrain(true), sink,
                                                   optionsOf(threads, blockNodes));
                ASSERT_TRUE(run) << run.error().message();
                EXPECT_EQ(sink.bytes, expected) << c.name << ", " << threads << " threads, blocks of " << blockNodes;
                EXPECT_EQ(farFromMeridianWarning(*run), warning) << c.name;
            }
        }
    }
}

TEST(SampleStreams, AFailureStopsTheRunWithTheTableWalksMessage)
{
    // The hole lies at a node of grid row 9 of the view grid and of row 3 of
    // the plane grid; later blocks may have been sampled meanwhile, but the
    // failure is the first node's.
    const GridDensity density{20, 15};
    const GeodeticPoint viewNode{30.5 + 0.01 * gridNodeY(9, density), 113.5 + 0.013 * gridNodeX(5, density)};
    const Result<PlaneGrid, std::string> grid = planeGrid({3375000, 38451000, 3375400, 38451600}, 50);
    ASSERT_TRUE(grid);
    SeriesProjection projection;
    const auto planeNode = unproject(projection, grid->node(2, 6), 0);
    ASSERT_TRUE(planeNode);
    struct Case {
        const char* name;
        GeodeticPoint hole;
        bool notANumber;
        bool plane;
    };
    const Case cases[] = {
        {"view grid, no terrain", viewNode, false, false},
        {"view grid, not a number", viewNode, true, false},
        {"plane grid, no terrain", *planeNode, false, true},
        {"plane grid, not a number", *planeNode, true, true},
    };
    for (const Case& c : cases) {
        Field field;
        field.first.holeLatitude = c.hole.latitude;
        field.first.holeLongitude = c.hole.longitude;
        field.first.notANumberInHole = c.notANumber;
        PointTable table;
        std::string expected;
        if (c.plane) {
            const auto run = samplePlaneGrid(table, *grid, projection, field.first);
            ASSERT_FALSE(run) << c.name;
            expected = run.error().message();
        } else {
            const auto run = sampleGrid(table, field.first, density);
            ASSERT_FALSE(run) << c.name;
            expected = run.error().message();
        }
        for (const unsigned threads : {1u, 4u}) {
            StringSink sink;
            std::string message;
            if (c.plane) {
                PlaneGridNodes nodes(*grid);
                const auto run = streamSamplePlane(nodes, projection, field.terrain(true), sink, optionsOf(threads, 5));
                ASSERT_FALSE(run) << c.name;
                EXPECT_EQ(run.error().kind, SampleStreamError::Kind::sampling);
                message = run.error().message();
            } else {
                const auto run = streamSampleGrid(field.terrain(true), density, sink, optionsOf(threads, 5));
                ASSERT_FALSE(run) << c.name;
                message = run.error().message();
            }
            EXPECT_EQ(message, expected) << c.name << ", " << threads << " threads";
        }
    }
}

TEST(SampleStreams, TerrainThatCannotBeOpenedAgainTakesTurnsAndAFailingOutputEndsTheRun)
{
    const Result<PlaneGrid, std::string> grid = planeGrid({3375000, 38451000, 3375400, 38451600}, 10);
    ASSERT_TRUE(grid);
    SeriesProjection projection;
    {
        // No other query can be had: the workers take turns with the first.
        Field field;
        PlaneGridNodes reference(*grid);
        StringSink one;
        ASSERT_TRUE(streamSamplePlane(reference, projection, field.terrain(false), one, optionsOf(1, 3)));
        field.makingFails = true;
        PlaneGridNodes nodes(*grid);
        StringSink sink;
        const auto run = streamSamplePlane(nodes, projection, field.terrain(true), sink, optionsOf(4, 3));
        ASSERT_TRUE(run) << run.error().message();
        EXPECT_EQ(sink.bytes, one.bytes);
    }
    for (const unsigned threads : {1u, 4u}) {
        Field field;
        PlaneGridNodes nodes(*grid);
        StringSink sink;
        sink.failOnAppend = 2;
        SampleStreamOptions blockByBlock = optionsOf(threads, 100);
        blockByBlock.writeBytes = 0;  // each block's lines a write of their own
        const auto run = streamSamplePlane(nodes, projection, field.terrain(true), sink, blockByBlock);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().kind, SampleStreamError::Kind::output);
        EXPECT_EQ(run.error().message(), "cannot write out.txt: No space left on device");
        EXPECT_EQ(sink.appends, 3);  // nothing after the failed one
    }
}

TEST(SampleStreams, TheOutputsRoomIsCheckedBeforeARun)
{
    // The estimate holds what a run writes, to within the altitudes' room.
    const Result<PlaneGrid, std::string> grid = planeGrid({3375000, 38451000, 3376000, 38452300}, 10);
    ASSERT_TRUE(grid);
    SeriesProjection projection;
    Field field;
    PlaneGridNodes nodes(*grid);
    StringSink sink;
    ASSERT_TRUE(streamSamplePlane(nodes, projection, field.terrain(false), sink, optionsOf(1, 1024)));
    const GeodeticPoint south = *unproject(projection, grid->node(0, 0), 0);
    const GeodeticPoint north = *unproject(projection, grid->node(grid->rows - 1, grid->columns - 1), 0);
    const std::int64_t estimate
        = collectionBytesAtMost(grid->nodeCount(), south.latitude, north.latitude, south.longitude, north.longitude);
    EXPECT_GE(estimate, static_cast<std::int64_t>(sink.bytes.size()));
    EXPECT_LE(estimate, static_cast<std::int64_t>(sink.bytes.size()) + grid->nodeCount() * 2);
    // The largest grid (2^31 - 1 rows and columns) takes more than any disk,
    // not a count that wrapped around.
    constexpr std::int64_t kLargest = std::int64_t{2147483647} * 2147483647;
    EXPECT_EQ(collectionBytesAtMost(kLargest, 30, 31, 113, 114), INT64_MAX);

    const std::string file = (std::filesystem::temp_directory_path() / "vormelin-room-test.txt").string();
    EXPECT_TRUE(checkOutputRoom(file, 1000));
    EXPECT_TRUE(checkOutputRoom("-", std::int64_t{1} << 62));  // standard output: not known
    const Result<void, FileError> short_ = checkOutputRoom(file, std::int64_t{1} << 62);
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().message().rfind("cannot write " + file + ": the output takes about 4611686 TB and its disk has ", 0), 0u)
        << short_.error().message();
    EXPECT_NE(short_.error().message().find(" free; free some space, write it to another disk, or sample fewer nodes"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vormelin
