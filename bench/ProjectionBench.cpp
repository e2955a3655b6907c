// Time per point of the Gauss-Krüger projection beside PROJ's transverse
// Mercator (exact Poder/Engsager and the +approx Evenden/Snyder series) on
// the same points, one point per call as the conversion makes them.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchData.h"

namespace vormelin::bench {
namespace {

constexpr int kPointCount = 4096;  // fits in the cache: the projection is timed, not memory

const std::vector<GeodeticPoint>& points()
{
    static const std::vector<GeodeticPoint> p = zonePoints(kPointCount);
    return p;
}

void BM_ProjectGaussKruger3(benchmark::State& state)
{
    const std::vector<GeodeticPoint>& input = points();
    std::size_t i = 0;
    for (auto _ : state) {
        PlanePoint plane = projectGaussKruger3(input[i]);
        benchmark::DoNotOptimize(plane);
        i = (i + 1) % input.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectGaussKruger3);

struct ProjDeleter {
    void operator()(PJ* p) const noexcept { proj_destroy(p); }
    void operator()(PJ_CONTEXT* c) const noexcept { proj_context_destroy(c); }
};

// Zone 38 as PROJ spells it, without the zone prefix (added back below for
// the comparison).
void projTransverseMercator(benchmark::State& state, const char* definition)
{
    std::unique_ptr<PJ_CONTEXT, ProjDeleter> context(proj_context_create());
    std::unique_ptr<PJ, ProjDeleter> projection(proj_create(context.get(), definition));
    if (!projection) {
        state.SkipWithError(proj_context_errno_string(context.get(), proj_context_errno(context.get())));
        return;
    }
    std::vector<PJ_COORD> input;
    input.reserve(points().size());
    for (const GeodeticPoint& point : points())
        input.push_back(proj_coord(proj_torad(point.longitude), proj_torad(point.latitude), 0, 0));

    // Both must be projecting the same thing: the series keeps within
    // centimetres of the exact projection, so a metre means a wrong setup.
    double largestDifference = 0;
    for (std::size_t k = 0; k < input.size(); ++k) {
        const PJ_COORD out = proj_trans(projection.get(), PJ_FWD, input[k]);
        const PlanePoint own = projectGaussKruger3InZone(points()[k], kZone);
        largestDifference = std::max({largestDifference, std::abs(out.xy.y - own.northing),
                                      std::abs(out.xy.x + kZone * 1e6 - own.easting)});
    }
    if (!(largestDifference < 1.0)) {
        state.SkipWithError("PROJ and the Gauss-Krüger series disagree by a metre or more");
        return;
    }

    std::size_t i = 0;
    for (auto _ : state) {
        PJ_COORD out = proj_trans(projection.get(), PJ_FWD, input[i]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % input.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["maxDiffMm"] = largestDifference * 1000;
}

void BM_ProjTransExactTmerc(benchmark::State& state)
{
    projTransverseMercator(state, "+proj=tmerc +lon_0=114 +k=1 +x_0=500000 +ellps=WGS84");
}
BENCHMARK(BM_ProjTransExactTmerc);

void BM_ProjTransApproxTmerc(benchmark::State& state)
{
    projTransverseMercator(state, "+proj=tmerc +approx +lon_0=114 +k=1 +x_0=500000 +ellps=WGS84");
}
BENCHMARK(BM_ProjTransApproxTmerc);

}  // namespace
}  // namespace vormelin::bench
