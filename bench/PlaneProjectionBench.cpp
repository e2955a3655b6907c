// The conversion of 1,000,000 rows through each kind of plane projection:
// the classical series (the default), CGCS2000 through PROJ, and Xian 1980
// through seven parameters (a pipeline of two PROJ operations); and the
// taking back of plane nodes to WGS 84 that sample --bounds does per node.
#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchData.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/PlaneProjection.h"
#include "geodesy/proj/ProjPlaneProjection.h"

namespace vormelin::bench {
namespace {

std::unique_ptr<PlaneProjection> projectionOf(int kind)
{
    if (kind == 0)
        return std::make_unique<SeriesProjection>(kZone);
    TargetSystem system;
    system.zone = kZone;
    system.datum = kind == 1 ? Datum::cgcs2000 : Datum::xian80;
    if (kind == 2)
        system.helmert = SevenParameters{-92.3, 57.6, 104.1, -1.21, 2.05, 3.44, -2.7, RotationConvention::coordinateFrame};
    auto built = crs::makePlaneProjection(system);
    return built ? std::move(built->projection) : nullptr;
}

const char* const kKinds[] = {"series", "cgcs2000", "xian80+helmert"};

// range(0): the projection; range(1): threads.
void BM_ConvertThrough(benchmark::State& state)
{
    const PointTable& collection = collectionTable();
    const auto projection = projectionOf(static_cast<int>(state.range(0)));
    if (!projection) {
        state.SkipWithError("PROJ cannot build the system");
        return;
    }
    state.SetLabel(kKinds[state.range(0)]);
    const auto threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        PointTable plane;
        const auto report = convertToPlaneTable(collection, plane, *projection, std::nullopt, threads);
        benchmark::DoNotOptimize(report);
        state.PauseTiming();
        plane = PointTable();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * collection.rowCount());
}
BENCHMARK(BM_ConvertThrough)
    ->ArgsProduct({{0, 1, 2}, {1, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One plane node back to WGS 84: the estimate and Newton's check.
void BM_Unproject(benchmark::State& state)
{
    const auto projection = projectionOf(static_cast<int>(state.range(0)));
    if (!projection) {
        state.SkipWithError("PROJ cannot build the system");
        return;
    }
    state.SetLabel(kKinds[state.range(0)]);
    std::vector<PlanePoint> nodes;
    for (const GeodeticPoint& p : zonePoints(4096)) {
        const auto plane = projection->project(p, 0);
        nodes.push_back({std::round(plane->northing), std::round(plane->easting)});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto position = unproject(*projection, nodes[i], 0);
        benchmark::DoNotOptimize(position);
        i = (i + 1) % nodes.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Unproject)->DenseRange(0, 2);

}  // namespace
}  // namespace vormelin::bench
