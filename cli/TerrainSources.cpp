// The terrain sources of sample: the grid walk over a DEM read in-process
// or over the running terrain service, and what it writes. Built into a
// module of its own (vormelin-cli-terrain) where the system has them, so
// that only sample loads GDAL and Qt (cli/TerrainSources.h).
#include "cli/TerrainSources.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliSupport.h"
#include "files/CollectionFile.h"
#include "sampling/EarthHandles.h"
#include "sampling/GridDensity.h"
#include "sampling/GridSampling.h"
#include "table/PointTable.h"

#ifdef VORMELIN_HAVE_DEM
#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"
#include "earth/dem/ViewGeometry.h"
#endif
#ifdef VORMELIN_HAVE_PLATFORM_TERRAIN
#include "sampling/PlatformTerrain.h"
#endif

namespace vormelin::cli {

namespace {

class ProgressBar {
public:
    explicit ProgressBar(bool shown) noexcept : shown_(shown) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(int percent)
    {
        if (!shown_)
            return;
        constexpr int kCells = 40;
        const int filled = percent * kCells / 100;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kCells - filled), '.');
        std::fprintf(stderr, "\rsampling [%s] %3d%%", bar.c_str(), percent);
        std::fflush(stderr);
        drawn_ = true;
    }

    void finish()
    {
        if (drawn_)
            std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
};

// Runs the grid walk and writes the rows; the exit status. (Unused in a
// build with neither terrain source.)
[[maybe_unused]] int runGrid(TerrainQuery& query, EarthHandles& handles, GridDensity density, const std::string& output)
{
    processGridDensity() = density;
    PointTable table;
    Result<void, SamplingFailure> run;
    {
        ProgressBar bar(standardErrorIsTerminal());
        run = sampleGrid(table, query, handles, density, [&bar](int percent) { bar.show(percent); });
    }
    if (!run) {
        printError(run.error().message());
        return kFailure;
    }
    return writeOutputs({{output, buildCollectionText(table)}}) ? kSuccess : kFailure;
}

#ifdef VORMELIN_HAVE_DEM
int sampleDem(const std::string& path, GeodeticPoint centre, double width, GridDensity density, const std::string& output)
{
    const dem::ViewFrame view{centre.latitude, centre.longitude, width};
    std::unique_ptr<dem::Dem> model;
    try {
        model = dem::Dem::open(path);
    } catch (const dem::DemError& error) {
        printError(error.what());
        return kFailure;
    }
    for (const std::string& note : model->notes())
        std::fprintf(stderr, "vormelin-cli: note: %s\n", note.c_str());
    dem::DemTerrainQuery query(*model, view);
    EarthHandles handles;
    return runGrid(query, handles, density, output);
}
#endif

#ifdef VORMELIN_HAVE_PLATFORM_TERRAIN
int sampleEarth(GridDensity density, const std::string& output)
{
    EarthHandles& handles = processEarthHandles();
    int status = kFailure;
    {
        const std::unique_ptr<TerrainQuery> query = makePlatformTerrainQuery(handles);
        status = runGrid(*query, handles, density, output);
    }
    // As at the end of the desktop program: the last point, then the service.
    releaseEarthHandles(handles);
    return status;
}
#endif

#ifdef VORMELIN_HAVE_DEM
std::optional<std::string> demViewProblem(GeodeticPoint centre, double width)
{
    return dem::viewProblem(dem::ViewFrame{centre.latitude, centre.longitude, width});
}
#endif

const TerrainSources* sources()
{
    static const TerrainSources table = [] {
        TerrainSources built;
#ifdef VORMELIN_HAVE_DEM
        built.sampleDem = sampleDem;
        built.demViewProblem = demViewProblem;
#endif
#ifdef VORMELIN_HAVE_PLATFORM_TERRAIN
        built.sampleEarth = sampleEarth;
#endif
        return built;
    }();
    return &table;
}

}  // namespace

#ifdef VORMELIN_TERRAIN_MODULE
// What vormelin-cli looks up in the module (cli/TerrainLoader.cpp).
extern "C" __attribute__((visibility("default"))) const TerrainSources* vormelinTerrainSources()
{
    return sources();
}
#else
Result<const TerrainSources*, std::string> terrainSources()
{
    return sources();
}
#endif

}  // namespace vormelin::cli
