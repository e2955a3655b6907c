// sample: the grid walk of the collection window, run from the command line
// over a DEM read in-process or over the running terrain service.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "files/CollectionFile.h"
#include "sampling/EarthHandles.h"
#include "sampling/GridDensity.h"
#include "sampling/GridSampling.h"
#include "table/PointTable.h"

#ifdef VORMELIN_HAVE_DEM
#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"
#endif
#ifdef VORMELIN_HAVE_PLATFORM_TERRAIN
#include "sampling/PlatformTerrain.h"
#endif

namespace vormelin::cli {

const std::string_view kSampleUsage =
    "usage: vormelin-cli sample --dem FILE --center LAT,LON --width METRES --density D [-o FILE]\n"
    "       vormelin-cli sample --earth --density D [-o FILE]\n"
    "\n"
    "Lays a grid of D nodes over a view, asks for the terrain under each node and\n"
    "writes one collection row per node (point number, latitude, longitude,\n"
    "altitude), row by row from the south-west corner to the north-east one.\n"
    "\n"
    "  --dem FILE         read the terrain from a DEM that GDAL opens (a GeoTIFF,\n"
    "                     an .hgt tile, a VRT, a /vsicurl/ path); band 1 of\n"
    "                     several is used\n"
    "  --center LAT,LON   the view's centre in decimal degrees\n"
    "  --width METRES     the view's width on the ground; it is 0.75 x as high\n"
    "  --earth            ask the running terrain service for its current view\n"
    "                     (vormelin-earth on Linux, Google Earth on Windows)\n"
    "  --density D        21x16, 41x31, 61x46 or 81x61 (also with \"×\")\n"
    "  -o, --output FILE  the collection text file (standard output by default)\n"
    "\n"
    "A node without terrain ends the run with status 1; nothing is written then.\n";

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

GridDensity parseDensity(const std::string& text)
{
    if (text.empty())
        throw UsageError{"sample needs --density: 21x16, 41x31, 61x46 or 81x61"};
    const auto density = parseGridDensity(text);
    if (!density)
        throw UsageError{"--density takes 21x16, 41x31, 61x46 or 81x61, not \"" + text + "\""};
    return *density;
}

// Runs the grid walk and writes the rows; the exit status. (Unused in a
// build with neither terrain source.)
[[maybe_unused]] int runGrid(TerrainQuery& query, EarthHandles& handles, GridDensity density, const std::string& output)
{
    processGridDensity() = density;
    PointTable table;
    std::optional<SamplingFailure> failure;
    {
        ProgressBar bar(standardErrorIsTerminal());
        failure = sampleGrid(table, query, handles, density, [&bar](int percent) { bar.show(percent); });
    }
    if (failure) {
        printError(failure->message());
        return kFailure;
    }
    return writeOutputs({{output, buildCollectionText(table)}}) ? kSuccess : kFailure;
}

#ifdef VORMELIN_HAVE_DEM
int sampleDem(const std::string& path, const std::string& centre, const std::string& widthText,
              GridDensity density, const std::string& output)
{
    const std::size_t comma = centre.find(',');
    const auto latitude = comma == std::string::npos ? std::nullopt : parseStrictNumber(centre.substr(0, comma));
    const auto longitude = comma == std::string::npos ? std::nullopt : parseStrictNumber(centre.substr(comma + 1));
    if (!latitude || !longitude)
        throw UsageError{"--center takes LAT,LON in decimal degrees, such as 49.61,6.13, not \"" + centre + "\""};
    const auto width = parseStrictNumber(widthText);
    if (!width)
        throw UsageError{"--width takes the view's width in metres, not \"" + widthText + "\""};
    const dem::ViewFrame view{*latitude, *longitude, *width};
    if (const Result<void, std::string> usable = dem::checkView(view); !usable)
        throw UsageError{usable.error()};

    std::unique_ptr<dem::Dem> model;
    try {
        model = dem::Dem::open(path);
    } catch (const dem::DemError& error) {
        printError(error.what());
        return kFailure;
    }
    for (const std::string& note : model->notes())
        std::fprintf(stderr, "vormelin-cli: note: %s\n", note.c_str());
    dem::DemTerrainQuery query(*model, "the DEM " + model->displayName(), view);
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

}  // namespace

int runSample(const Arguments& args)
{
    std::string demPath, centre, width, densityText;
    std::string output = "-";
    bool earth = false;
    bool haveDem = false;
    for (std::size_t i = 0; i < args.size();) {
        if (takeOption(args, i, "--dem", demPath)) {
            haveDem = true;
            continue;
        }
        if (takeOption(args, i, "--center", centre) || takeOption(args, i, "--centre", centre)
            || takeOption(args, i, "--width", width) || takeOption(args, i, "--density", densityText)
            || takeOption(args, i, "-o", output) || takeOption(args, i, "--output", output))
            continue;
        const std::string_view arg = args[i++];
        if (arg == "--earth") {
            earth = true;
            continue;
        }
        throw UsageError{arg.size() > 1 && arg[0] == '-' ? "unknown option " + std::string(arg)
                                                         : "sample takes no INPUT, only options"};
    }
    if (earth == haveDem)
        throw UsageError{"sample needs either --dem FILE or --earth"};
    if (earth && (!centre.empty() || !width.empty()))
        throw UsageError{"--center and --width go with --dem; --earth samples the service's own view"};
    if (haveDem && (centre.empty() || width.empty()))
        throw UsageError{"--dem needs --center LAT,LON and --width METRES"};
    const GridDensity density = parseDensity(densityText);

    if (haveDem) {
#ifdef VORMELIN_HAVE_DEM
        return sampleDem(demPath, centre, width, density, output);
#else
        printError("this vormelin-cli is built without GDAL, so --dem is not available; use --earth");
        return kFailure;
#endif
    }
#ifdef VORMELIN_HAVE_PLATFORM_TERRAIN
    return sampleEarth(density, output);
#else
    (void)density;
    printError("this vormelin-cli is built without a terrain service client (Qt D-Bus), so --earth is not "
               "available; use --dem");
    return kFailure;
#endif
}

}  // namespace vormelin::cli
