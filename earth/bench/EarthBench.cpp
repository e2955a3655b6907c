// Speed of terrain sampling: in-process from the DEM per node, and the
// densest grid through vormelin-earth on the session bus. Run the bus
// benchmark on a session bus, for example:
//   dbus-run-session -- build/earth/bench/earth_bench
// A query over the bus is a chain of wake-ups across processes and threads
// (client, bus daemon, viewer); where waking another CPU is dear, as in some
// virtual machines, compare with everything on one CPU:
//   taskset -c 0 dbus-run-session -- build/earth/bench/earth_bench --benchmark_filter=Bus
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <memory>

#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"
#include "sampling/EarthHandles.h"
#include "sampling/GridSampling.h"
#include "sampling/PlatformTerrain.h"
#include "table/PointTable.h"

namespace vormelin {
namespace {

const GridDensity k81x61{80, 60};
const dem::ViewFrame kView{49.6, 6.1, 20000};

// One node as the grid walk asks it.
void BM_DemNode(benchmark::State& state)
{
    auto model = dem::Dem::open(VORMELIN_SAMPLE_DEM);
    dem::DemTerrainQuery query(*model, "the DEM " + model->displayName(), kView);
    int j = 1, i = 1;
    double sum = 0;
    for (auto _ : state) {
        const auto point = query.pointOnTerrain({gridNodeX(j, k81x61), gridNodeY(i, k81x61)});
        sum += point->latitude + point->longitude + point->altitude;
        if (++j > k81x61.nodesPerRow()) {
            j = 1;
            i = i % k81x61.gridRows() + 1;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DemNode);

// The elevation alone (view position, transformation, interpolation) along
// one row of the view.
void sampleAlongARow(benchmark::State& state, const std::string& path)
{
    auto model = dem::Dem::open(path);
    double x = -1;
    double sum = 0;
    for (auto _ : state) {
        sum += model->sample(dem::viewPosition(kView, x, 0.3)).altitude;
        x = x >= 1 ? -1 : x + 0.025;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_DemSample(benchmark::State& state)
{
    sampleAlongARow(state, VORMELIN_SAMPLE_DEM);
}
BENCHMARK(BM_DemSample);

// The sample DEM warped to UTM zone 32 N, so that every sample goes through
// a coordinate transformation.
std::string projectedDemPath()
{
    const std::string path = (std::filesystem::temp_directory_path() / "vormelin-bench-utm32.tif").string();
    if (std::filesystem::exists(path))
        return path;
    GDALAllRegister();
    GDALDatasetUniquePtr source(GDALDataset::Open(VORMELIN_SAMPLE_DEM, GDAL_OF_RASTER | GDAL_OF_READONLY));
    OGRSpatialReference utm;
    utm.importFromEPSG(32632);
    char* wkt = nullptr;
    utm.exportToWkt(&wkt);
    GDALDatasetH warped = GDALAutoCreateWarpedVRT(source.get(), nullptr, wkt, GRA_Bilinear, 0.0, nullptr);
    CPLFree(wkt);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr(driver->CreateCopy(path.c_str(), GDALDataset::FromHandle(warped), FALSE, nullptr, nullptr,
                                            nullptr));
    GDALClose(warped);
    return path;
}

// The elevation from a DEM in a projected CRS.
void BM_DemSampleProjected(benchmark::State& state)
{
    sampleAlongARow(state, projectedDemPath());
}
BENCHMARK(BM_DemSampleProjected);

// The whole 81 × 61 grid in-process, as vormelin-cli sample --dem runs it.
void BM_DemGrid81x61(benchmark::State& state)
{
    auto model = dem::Dem::open(VORMELIN_SAMPLE_DEM);
    dem::DemTerrainQuery query(*model, "the DEM " + model->displayName(), kView);
    for (auto _ : state) {
        PointTable table;
        if (!sampleGrid(table, query, k81x61))
            state.SkipWithError("a node had no terrain");
    }
    state.counters["per_node_us"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * k81x61.nodeCount(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_DemGrid81x61)->Unit(benchmark::kMillisecond);

bool earthOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.vormelin.Earth1"));
}

// vormelin-earth on the benchmark's bus (started when absent), and the
// platform's terrain query connected to it.
class BusViewer {
public:
    BusViewer()
    {
        if (!earthOnBus()) {
            viewer_.start(QStringLiteral(VORMELIN_EARTH),
                          {QStringLiteral("--offscreen"), QStringLiteral(VORMELIN_SAMPLE_DEM), QStringLiteral("--view"),
                           QStringLiteral("49.6,6.1,20000")});
            QDeadlineTimer deadline(30000);
            while (!earthOnBus() && !deadline.hasExpired())
                QThread::msleep(20);
        }
        query = std::move(makePlatformTerrainQuery(handles).value());
    }
    ~BusViewer()
    {
        query.reset();
        releaseEarthHandles(handles);
        if (viewer_.state() != QProcess::NotRunning) {
            viewer_.kill();
            viewer_.waitForFinished();
        }
    }
    BusViewer(const BusViewer&) = delete;
    BusViewer& operator=(const BusViewer&) = delete;

    EarthHandles handles;
    std::unique_ptr<TerrainQuery> query;

private:
    QProcess viewer_;
};

bool haveBus(benchmark::State& state)
{
    if (QDBusConnection::sessionBus().isConnected())
        return true;
    state.SkipWithError("no session bus: run the benchmark under dbus-run-session");
    return false;
}

// The whole 81 × 61 run through vormelin-earth on the bus: a grid row a
// call, and the view asked for before the run and after each row.
void BM_BusGrid81x61(benchmark::State& state)
{
    if (!haveBus(state))
        return;
    BusViewer bus;
    for (auto _ : state) {
        PointTable table;
        if (const auto run = sampleGrid(table, *bus.query, k81x61); !run) {
            state.SkipWithError(run.error().message().c_str());
            break;
        }
    }
    state.counters["per_node_us"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * k81x61.nodeCount(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_BusGrid81x61)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// One call of each kind: a single position, a grid row of 81, the view.
void BM_BusPointOnTerrain(benchmark::State& state)
{
    if (!haveBus(state))
        return;
    BusViewer bus;
    double sum = 0;
    for (auto _ : state)
        sum += bus.query->pointOnTerrain({0.25, -0.5})->altitude;
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BusPointOnTerrain)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BusPointsOnTerrainRow81(benchmark::State& state)
{
    if (!haveBus(state))
        return;
    BusViewer bus;
    std::vector<ViewPosition> row;
    for (int j = 1; j <= k81x61.nodesPerRow(); ++j)
        row.push_back({gridNodeX(j, k81x61), 0.25});
    std::vector<TerrainPoint> answers;
    double sum = 0;
    for (auto _ : state) {
        answers.clear();
        if (!bus.query->pointsOnTerrain(row, answers))
            state.SkipWithError("a node had no terrain");
        for (const TerrainPoint& point : answers)
            sum += point.altitude;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BusPointsOnTerrainRow81)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BusView(benchmark::State& state)
{
    if (!haveBus(state))
        return;
    BusViewer bus;
    for (auto _ : state)
        if (!bus.query->beginRun())
            state.SkipWithError("the viewer did not tell its view");
}
BENCHMARK(BM_BusView)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vormelin

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
