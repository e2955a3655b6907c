// What the world terrain fetches: bytes, requests and time for the pictures
// and grids a surveyor asks for, from tiles the size of the Copernicus DEM's
// (3600 × 3600 Float32, 1024-pixel blocks, DEFLATE with the floating-point
// predictor, overviews) served on loopback with a distant server's latency
// and bandwidth, with a cold cache each time. Counters:
//   fetchedMB, requests   what went over the network
//   tileMB                the whole tiles the view needs, for comparison
//                         with fetching whole tiles
//
//   build/earth/bench/world_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "earth/dem/DemTerrainQuery.h"
#include "earth/dem/GdalSetup.h"
#include "WorldTiles.h"
#include "earth/world/WorldTerrain.h"
#include "sampling/EarthHandles.h"
#include "sampling/GridSampling.h"
#include "bench/support/LoopbackHttpServer.h"
#include "table/PointTable.h"

namespace vormelin {
namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::temp_directory_path() / "vormelin-world-bench";
constexpr auto kLatency = std::chrono::milliseconds(40);
constexpr std::uint64_t kBandwidth = 4'000'000;  // bytes a second: 32 Mbit/s

std::string tileName(int south, int west) { return bench::worldTileName(south, west); }

void makeTiles() { bench::makeWorldTiles(kFolder); }

struct Cold {
    testing::LoopbackHttpServer server{kFolder};
    fs::path cache = fs::temp_directory_path() / ("vormelin-world-bench-cache-" + std::to_string(::getpid()));
    std::shared_ptr<world::WorldSource> source;

    explicit Cold(std::uint32_t blockBytes)
    {
        fs::remove_all(cache);
        server.setLatency(kLatency);
        server.setBandwidth(kBandwidth);
        world::WorldOptions options;
        options.prefix = server.url();
        options.cacheFolder = cache;
        options.blockBytes = blockBytes;
        source = world::WorldSource::open(options).value();
        server.clearLog();
    }
    ~Cold() { fs::remove_all(cache); }
};

// The whole tiles under a view, in megabytes.
double tileMegabytes(const dem::ViewFrame& view)
{
    std::set<std::string> names;
    for (double x = -1; x <= 1; x += 0.05)
        for (double y = -1; y <= 1; y += 0.05) {
            const GeodeticPoint at = dem::viewPosition(view, x, y);
            names.insert(tileName(static_cast<int>(std::floor(at.latitude)), static_cast<int>(std::floor(at.longitude))));
        }
    double bytes = 0;
    for (const std::string& name : names)
        bytes += static_cast<double>(fs::file_size(kFolder / name / (name + ".tif")));
    return bytes / 1e6;
}

void report(benchmark::State& state, const Cold& cold, const dem::ViewFrame& view)
{
    state.counters["fetchedMB"] = static_cast<double>(cold.server.bytesSent()) / 1e6;
    state.counters["requests"] = static_cast<double>(cold.server.requestCount());
    state.counters["tileMB"] = tileMegabytes(view);
}

// A picture of the view at 800 × 600, from an empty cache.
void picture(benchmark::State& state, const dem::ViewFrame& view)
{
    makeTiles();
    for (auto _ : state) {
        state.PauseTiming();
        Cold cold(static_cast<std::uint32_t>(state.range(0)) * 1024);
        auto reader = cold.source->makeReader().value();
        state.ResumeTiming();
        const auto shown = reader->readView(view, 800, 600);
        if (!shown)
            state.SkipWithError(shown.error().message.c_str());
        state.PauseTiming();
        report(state, cold, view);
        state.ResumeTiming();
    }
}

// The 81 × 61 grid over the view, node by node, from an empty cache.
void grid(benchmark::State& state, const dem::ViewFrame& view)
{
    makeTiles();
    for (auto _ : state) {
        state.PauseTiming();
        Cold cold(static_cast<std::uint32_t>(state.range(0)) * 1024);
        auto reader = cold.source->makeReader().value();
        dem::DemTerrainQuery query(*reader, cold.source->describedAs(), view);
        state.ResumeTiming();
        PointTable table;
        if (const auto run = sampleGrid(table, query, {80, 60}); !run)
            state.SkipWithError(run.error().message().c_str());
        state.PauseTiming();
        report(state, cold, view);
        state.ResumeTiming();
    }
}

const dem::ViewFrame kSite{31.05, 114.2, 5000};      // a survey site
const dem::ViewFrame kCorner{31.0, 114.0, 5000};     // the same, where four tiles meet
const dem::ViewFrame kCounty{31.0, 114.0, 150000};   // zoomed out over the four tiles

void BM_PictureSite(benchmark::State& state) { picture(state, kSite); }
void BM_PictureCorner(benchmark::State& state) { picture(state, kCorner); }
void BM_PictureCounty(benchmark::State& state) { picture(state, kCounty); }
void BM_Grid81x61Site(benchmark::State& state) { grid(state, kSite); }
void BM_Grid81x61County(benchmark::State& state) { grid(state, kCounty); }

// The block fetched and kept at once, in KiB.
#define VORMELIN_BLOCKS Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()
BENCHMARK(BM_PictureSite)->VORMELIN_BLOCKS;
BENCHMARK(BM_PictureCorner)->VORMELIN_BLOCKS;
BENCHMARK(BM_PictureCounty)->VORMELIN_BLOCKS;
BENCHMARK(BM_Grid81x61Site)->VORMELIN_BLOCKS;
BENCHMARK(BM_Grid81x61County)->VORMELIN_BLOCKS;

}  // namespace
}  // namespace vormelin

BENCHMARK_MAIN();
