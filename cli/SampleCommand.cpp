// sample: the grid walk of the collection window, run from the command line
// over a DEM or the world terrain read in-process, or over the running
// terrain service. The walks are the core's streams
// (streams/SampleStreams.h), on every CPU the process may use where the
// terrain answers on many threads; the command parses its command line,
// opens the terrain and names its files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "base/Parallel.h"
#include "cli/Commands.h"
#include "cli/SiteOptions.h"
#include "cli/TargetOptions.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneConversion.h"
#include "sampling/EarthHandles.h"
#include "sampling/GridDensity.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGrid.h"
#include "sampling/PlaneGridSampling.h"
#include "sampling/TerrainBackend.h"
#include "streams/SampleStreams.h"
#include "survey/Boundary.h"
#include "survey/BoundarySampling.h"
#include "table/CellText.h"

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

// What each terrain option needs built in, for a vormelin-cli whose table of
// terrain backends lacks it, and what to use instead.
struct TerrainOption {
    std::string_view option;
    std::string_view builtWith;
    std::string_view instead;
};
constexpr TerrainOption kTerrainOptions[] = {
    {"--dem", "GDAL", "; use --earth"},
    {"--world", "GDAL", "; use --earth"},
    {"--earth", "a terrain service client (Qt D-Bus)", "; use --dem"},
};

// The backend option picks; null, with what is missing printed, when this
// vormelin-cli is built without it.
const TerrainBackend* terrainBackendSayingWhy(std::string_view option, bool sayInstead = true)
{
    if (const TerrainBackend* backend = findTerrainBackend(option))
        return backend;
    for (const TerrainOption& known : kTerrainOptions)
        if (known.option == option)
            printError("this vormelin-cli is built without " + std::string(known.builtWith) + ", so "
                       + std::string(option) + " is not available" + (sayInstead ? std::string(known.instead) : ""));
    return nullptr;
}

// The terrain of a backend, its notes printed; nullopt, with the reason
// printed, when it cannot be opened. The process's handles hold the
// service's connection, released after the run.
std::optional<OpenedTerrain> openTerrainSayingWhy(const TerrainBackend& backend, const TerrainRequest& request)
{
    TerrainResult<OpenedTerrain> opened = backend.open(request, processEarthHandles());
    if (!opened) {
        printError(opened.error().reason);
        return std::nullopt;
    }
    printNotes(opened->notes);
    return std::move(*opened);
}

// The stream's output, put in place once the run has sampled every node;
// the exit status.
int commitSampled(std::vector<PendingOutput>& outputs)
{
    if (Result<void, FileError> committed = commitOutputs(outputs); !committed) {
        printError(committed.error().message());
        return kFailure;
    }
    return kSuccess;
}

// What the heights are: stated for every run, since nothing in the
// collection file can say it.
void printHeightSystem(const OpenedTerrain& terrain)
{
    printNotes({"heights: " + terrain.heights.text()
                + (terrain.heights.known() ? "" : " (the terrain does not say which heights it holds)")});
}

// The note when the nodes lie closer than the terrain's pixels near a
// position (the viewer's rule).
void printSpacingNote(const OpenedTerrain& terrain, GeodeticPoint near, double spacing)
{
    if (!terrain.pixelsWiderThan)
        return;
    if (const std::optional<double> pixel = terrain.pixelsWiderThan(near, spacing))
        printNotes({"the nodes are " + numberText(std::round(spacing * 10) / 10)
                    + " m apart, closer than the terrain's pixels of about " + numberText(std::round(*pixel))
                    + " m: the grid samples values interpolated between them"});
}

// Runs the grid walk over the backend's terrain and writes the rows; the
// exit status.
int sampleView(const TerrainBackend& backend, const TerrainRequest& request, GridDensity density,
               const std::string& output)
{
    int status = kFailure;
    if (std::optional<OpenedTerrain> terrain = openTerrainSayingWhy(backend, request)) {
        printHeightSystem(*terrain);
        if (request.view)
            printSpacingNote(*terrain, {request.view->latitude, request.view->longitude},
                             request.view->width / density.columnSteps);
        processGridDensity() = density;
        std::vector<PendingOutput> outputs;
        outputs.emplace_back(output);
        Result<void, SampleStreamError> run;
        {
            ProgressBar bar(standardErrorIsTerminal());
            SampleStreamOptions options;
            options.threads = availableThreads();
            options.progress = [&bar](int percent) { bar.show(percent); };
            run = streamSampleGrid({terrain->query.get(), terrain->more}, density, outputs.front(), options);
        }
        if (!run)
            printError(run.error().message());
        else
            status = commitSampled(outputs);
    }
    // As at the end of the desktop program: the service's last point, then
    // the service.
    releaseEarthHandles(processEarthHandles());
    return status;
}

// The latitudes and longitudes a plane grid spans: those of its corners and
// of the middles of its edges (a grid of one zone bends little in between);
// where one of them has no position, any latitude and longitude.
struct GridSpan {
    double south = 90, north = -90, west = 360, east = -360;
};
GridSpan gridSpan(PlaneProjection& projection, const PlaneGrid& grid)
{
    GridSpan span;
    for (const int i : {0, grid.rows / 2, grid.rows - 1}) {
        for (const int j : {0, grid.columns / 2, grid.columns - 1}) {
            const auto position = unproject(projection, grid.node(i, j), 0);
            if (!position)
                return {-90, 90, -360, 360};
            span.south = std::min(span.south, position->latitude);
            span.north = std::max(span.north, position->latitude);
            span.west = std::min(span.west, position->longitude);
            span.east = std::max(span.east, position->longitude);
        }
    }
    return span;
}

// A grid in plane metres: each node taken back to WGS 84 through the target
// system and sampled from the DEM.
int samplePlaneGrid(const TerrainBackend& backend, const TerrainRequest& request, const PlaneGrid& grid,
                    const TargetOptions& target, const std::string& spacingNote, const std::string& output)
{
    // A projection surface takes the earth's radius at the bounds' centre,
    // found through the system itself (twice: the radius barely moves it).
    std::optional<double> areaLatitude;
    if (target.needsAreaLatitude()) {
        areaLatitude = 35;
        for (int pass = 0; pass < 2; ++pass) {
            auto provisional = target.build(areaLatitude);
            if (!provisional) {
                printError(provisional.error());
                return kFailure;
            }
            const PlanePoint centre = grid.node(grid.rows / 2, grid.columns / 2);
            const auto position = unproject(*provisional->projection, centre, 0);
            if (!position) {
                printError("the bounds' centre has no position: " + position.error().message);
                return kFailure;
            }
            areaLatitude = position->latitude;
        }
    }
    auto system = target.build(areaLatitude);
    if (!system) {
        printError(system.error());
        return kFailure;
    }
    printNotes(system->notes);
    printNotes({wholeNumberText(grid.nodeCount()) + " nodes in " + wholeNumberText(grid.rows) + " rows of "
                + wholeNumberText(grid.columns) + ", " + numberText(grid.spacing) + " m apart" + spacingNote});
    // The nodes are only what the output's disk holds.
    const GridSpan span = gridSpan(*system->projection, grid);
    if (Result<void, FileError> room
        = checkOutputRoom(output, collectionBytesAtMost(grid.nodeCount(), span.south, span.north, span.west, span.east));
        !room) {
        printError(room.error().message());
        return kFailure;
    }

    const std::optional<OpenedTerrain> terrain = openTerrainSayingWhy(backend, request);
    if (!terrain)
        return kFailure;
    printHeightSystem(*terrain);
    const PlanePoint centre = grid.node(grid.rows / 2, grid.columns / 2);
    if (const auto position = unproject(*system->projection, centre, 0))
        printSpacingNote(*terrain, {position->latitude, position->longitude}, grid.spacing);
    std::vector<PendingOutput> outputs;
    outputs.emplace_back(output);
    PlaneGridNodes nodes(grid);
    const Result<ConversionReport, SampleStreamError> run = [&] {
        ProgressBar bar(standardErrorIsTerminal());
        SampleStreamOptions options;
        options.threads = availableThreads();
        options.progress = [&bar](int percent) { bar.show(percent); };
        return streamSamplePlane(nodes, *system->projection, {terrain->query.get(), terrain->more}, outputs.front(),
                                 options);
    }();
    if (!run) {
        printError(run.error().message());
        return kFailure;
    }
    if (const std::string beyond = farFromMeridianWarning(*run); !beyond.empty())
        printWarning(beyond);
    return commitSampled(outputs);
}

// The nodes of the grid inside a boundary (over its extent, or within the
// bounds), and with withBoundary the boundary's vertices and points along it
// at the spacing after them.
int sampleBoundary(const TerrainBackend& backend, const TerrainRequest& request, const std::string& boundary,
                   const std::string& boundarySystem, std::optional<PlaneBounds> bounds, double spacing,
                   bool withBoundary, const TargetOptions& target, const std::string& spacingNote,
                   const std::string& output)
{
    const std::optional<Site> site = openSite(target, boundary, boundarySystem, std::nullopt);
    if (!site)
        return kFailure;
    PlaneBounds within = site->extent;
    if (bounds) {
        within = {std::max(within.xMin, bounds->xMin), std::max(within.yMin, bounds->yMin),
                  std::min(within.xMax, bounds->xMax), std::min(within.yMax, bounds->yMax)};
        if (within.xMin > within.xMax || within.yMin > within.yMax) {
            printError("the boundary " + boundary + " lies outside the bounds");
            return kFailure;
        }
    }
    auto grid = planeGrid(within, spacing);
    const survey::Boundary& area = site->area;
    const std::vector<PlanePoint> along = withBoundary ? area.pointsAlong(spacing) : std::vector<PlanePoint>{};
    if (!grid && !withBoundary) {
        printError(grid.error());
        return kFailure;
    }
    // No multiple of the spacing inside: only the points along the line.
    const PlaneGrid nodes = grid ? *grid : PlaneGrid{spacing, 0, 0, 0, 0};
    const std::int64_t inside = survey::nodesInside(nodes, area);
    if (inside == 0 && along.empty()) {
        printError("no node of the grid at " + numberText(spacing) + " m lies inside the boundary " + boundary
                   + "; take a smaller spacing, or add --with-boundary");
        return kFailure;
    }
    printNotes({wholeNumberText(inside) + " nodes inside the boundary (" + numberText(std::round(area.area()))
                + " m²), " + numberText(spacing) + " m apart" + spacingNote
                + (withBoundary ? ", and " + wholeNumberText(static_cast<std::int64_t>(along.size())) + " points along it"
                                : "")});
    // The nodes are only what the output's disk holds.
    // (Points along the line alone: a few, any latitude and longitude.)
    const GridSpan span = nodes.rows > 0 ? gridSpan(*site->system.projection, nodes) : GridSpan{-90, 90, -360, 360};
    if (Result<void, FileError> room = checkOutputRoom(
            output, collectionBytesAtMost(inside + static_cast<std::int64_t>(along.size()), span.south, span.north,
                                          span.west, span.east));
        !room) {
        printError(room.error().message());
        return kFailure;
    }
    const std::optional<OpenedTerrain> terrain = openTerrainSayingWhy(backend, request);
    if (!terrain)
        return kFailure;
    printHeightSystem(*terrain);
    const PlanePoint centre{(within.xMin + within.xMax) / 2, (within.yMin + within.yMax) / 2};
    if (const auto position = unproject(*site->system.projection, centre, 0))
        printSpacingNote(*terrain, {position->latitude, position->longitude}, spacing);
    std::vector<PendingOutput> outputs;
    outputs.emplace_back(output);
    survey::BoundaryNodes source(nodes, area, along);
    const Result<ConversionReport, SampleStreamError> run = [&] {
        ProgressBar bar(standardErrorIsTerminal());
        SampleStreamOptions options;
        options.threads = availableThreads();
        options.progress = [&bar](int percent) { bar.show(percent); };
        return streamSamplePlane(source, *site->system.projection, {terrain->query.get(), terrain->more},
                                 outputs.front(), options);
    }();
    if (!run) {
        printError(run.error().message());
        return kFailure;
    }
    if (const std::string beyond = farFromMeridianWarning(*run); !beyond.empty())
        printWarning(beyond);
    return commitSampled(outputs);
}

// "LAT,LON" in decimal degrees.
std::optional<GeodeticPoint> parseCentre(std::string_view text) noexcept
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto latitude = parseStrictNumber(text.substr(0, comma));
    const auto longitude = parseStrictNumber(text.substr(comma + 1));
    if (!latitude || !longitude)
        return std::nullopt;
    return GeodeticPoint{*latitude, *longitude};
}

class SampleCommand final : public Command {
public:
    explicit SampleCommand(CLI::App& program)
        : Command(program, "sample", "terrain points under a view (a DEM, the world terrain or the terrain service)")
    {
        // The options, one line each; what they need of each other is in
        // checkOptions().
        addText("--dem", request_.path, "FILE",
                "read the terrain from a DEM that GDAL opens (a GeoTIFF,\n"
                "an .hgt tile, a VRT, a /vsicurl/ path); band 1 of several");
        addValue("--center,--centre", centre_, "LAT,LON", "LAT,LON in decimal degrees, such as 49.61,6.13",
                 parseCentre, "the view's centre in decimal degrees");
        addValue("--width", width_, "METRES", "the view's width in metres", parseStrictNumber,
                 "the view's width on the ground; it is 0.75 x as high");
        const auto declare = [this](const OptionDeclaration& option, std::string& value) {
            return addText(std::string("--") + option.name, value, option.value, option.help);
        };
        world_ = declare(kWorldOption, worldPrefix_);
        world_->expected(0, 1);
        declare(kWorldFallbackOption, worldFallback_);
        declare(kCacheOption, request_.world.cache);
        declare(kCacheSizeOption, request_.world.cacheSize);
        addFlag("--earth", earth_,
                "ask the running terrain service for its current view\n"
                "(vormelin-earth on Linux, Google Earth on Windows)");
        addValue("--density", density_, "D", "21x16, 41x31, 61x46 or 81x61", parseGridDensity,
                 "21x16, 41x31, 61x46 or 81x61 (also with \"×\")");
        addText("-o,--output", output_, "FILE", "the collection text file (standard output by default)");
        addValue("--bounds", bounds_, "XMIN,YMIN,XMAX,YMAX",
                 "XMIN,YMIN,XMAX,YMAX in metres from -1e9 to 1e9 (X north, Y east)", parseBounds,
                 "a grid in plane metres instead of a view: northing X\n"
                 "and easting Y of the corners in the target system");
        addText("--boundary", boundary_, "FILE",
                "only the grid's nodes inside the site's boundary (on\n"
                "its line too): the polygons of a KML, KMZ, shapefile,\n"
                "GeoJSON or GeoPackage file, or a DXF's closed polylines");
        addText("--boundary-system", boundarySystem_, "CRS",
                "the boundary file's coordinate system where it states\n"
                "none or another (EPSG:4549, a PROJ string, WKT)");
        addFlag("--with-boundary", withBoundary_,
                "after the nodes, the boundary's vertices and points\n"
                "along it at the spacing");
        addValue("--spacing", spacing_, "METRES", "the grid spacing in metres from 0.001 to 10000000",
                 numberWithin(kMinPlaneGridSpacing, kMaxPlaneGridSpacing),
                 "nodes at whole multiples of METRES within the bounds");
        addValue("--scale", scale_, "1:N", "1:500, 1:1000, 1:2000, 1:5000 or 1:10000", parseMapScale,
                 "the spacing of terrain points at that map scale: 15, 30,\n"
                 "50, 100 or 200 m");
        target_.declare(*this, TargetOptions::Transformations::all,
                        "the grid's zone (classically: central meridian 3N\n"
                        "degrees, easting prefix N)");
        command_.footer(
            "Either --dem FILE or --world [PREFIX], with --center LAT,LON and --width\n"
            "METRES, or --earth. Lays a grid of D nodes over the view, asks for the\n"
            "terrain under each node and writes one collection row per node (point\n"
            "number, latitude, longitude, altitude), row by row from the south-west\n"
            "corner to the north-east one. A node without terrain ends the run with\n"
            "status 1; nothing is written then. The world terrain is the Copernicus\n"
            "DEM (GLO-30) unless PREFIX names another source in its layout; its tiles\n"
            "are kept in the cache, so places once sampled work without the network.\n"
            "\n"
            "Or --dem FILE --bounds XMIN,YMIN,XMAX,YMAX with --spacing METRES or --scale\n"
            "1:N, and the target system options of convert (see convert --help): a grid\n"
            "of round plane coordinates, rows from the south, each node taken back to\n"
            "WGS 84 and sampled, so that convert with the same options gives the round\n"
            "values back. --scale takes the largest spacing of terrain points that the\n"
            "Chinese code for engineering surveying, GB 50026, allows at the scale (15 m\n"
            "at 1:500, 30 m at 1:1000, 50 m at 1:2000, 100 m at 1:5000) and 2 cm on the\n"
            "map, 200 m, at 1:10000. A grid whose collection file the output's disk\n"
            "cannot hold is refused before it starts, saying how much it needs.");
    }

    void checkOptions() override
    {
        const bool dem = !request_.path.empty();
        const bool world = world_->count() > 0;
        target_.check();
        if (!boundarySystem_.empty() && boundary_.empty())
            throw UsageError("--boundary-system goes with --boundary");
        if (withBoundary_ && boundary_.empty())
            throw UsageError("--with-boundary goes with --boundary");
        if (bounds_ || !boundary_.empty()) {
            if (world)
                throw UsageError("--bounds samples a DEM (--dem FILE), not the world terrain");
            checkPlaneGrid(dem);
            return;
        }
        if (spacing_ || scale_)
            throw UsageError("--spacing and --scale go with --bounds");
        const TargetSystem& system = target_.system();
        if (system.needsProj() || system.zone || system.planeTransform)
            throw UsageError("the target system options go with --bounds: a view is sampled in latitude and longitude");
        if (int(earth_) + int(dem) + int(world) != 1)
            throw UsageError("sample needs one of --dem FILE, --world [PREFIX] or --earth");
        terrain_ = dem ? "--dem" : world ? "--world" : "--earth";
        if (earth_ && (centre_ || width_))
            throw UsageError("--center and --width go with --dem or --world; --earth samples the service's own view");
        if ((dem || world) && (!centre_ || !width_))
            throw UsageError(std::string(dem ? "--dem" : "--world") + " needs --center LAT,LON and --width METRES");
        if (!world && (!request_.world.cache.empty() || !request_.world.cacheSize.empty() || !worldFallback_.empty()))
            throw UsageError("--world-fallback, --cache and --cache-size go with --world");
        if (world && !worldFallback_.empty())
            request_.world.fallback = worldFallback_;
        if (!density_)
            throw UsageError("sample needs --density: 21x16, 41x31, 61x46 or 81x61");
        if (world && !worldPrefix_.empty())
            request_.world.prefix = worldPrefix_;
        if (centre_ && width_)
            request_.view = TerrainView{centre_->latitude, centre_->longitude, *width_};
        // What the backend itself finds wrong; a backend this vormelin-cli
        // lacks says so when the run begins.
        if (const TerrainBackend* backend = findTerrainBackend(terrain_))
            if (const Result<void, std::string> usable = backend->check(request_); !usable)
                throw UsageError(usable.error());
    }

    void checkPlaneGrid(bool dem)
    {
        if (earth_)
            throw UsageError("--bounds samples a DEM (--dem FILE); the terrain service answers for its own view only");
        if (!dem)
            throw UsageError("--bounds needs the terrain: --dem FILE");
        if (centre_ || width_ || density_)
            throw UsageError("--center, --width and --density lay a grid over a view; --bounds lays one in plane "
                             "metres: give one or the other");
        if (spacing_.has_value() == scale_.has_value())
            throw UsageError("--bounds needs either --spacing METRES or --scale 1:N");
        if (scale_) {
            spacing_ = *spotHeightSpacing(*scale_);
            spacingNote_ = ", the spacing of terrain points at 1:" + wholeNumberText(*scale_);
        }
        const TargetSystem& system = target_.system();
        if (!system.zonePrefix && target_.perPointZone())
            throw UsageError("--no-zone-prefix needs the grid's zone: give --zone N or --central-meridian DEG");
        if (bounds_ && target_.perPointZone()
            && std::floor(bounds_->yMin / 1000000) != std::floor(bounds_->yMax / 1000000))
            throw UsageError("the bounds' eastings carry two zone prefixes ("
                             + numberText(std::floor(bounds_->yMin / 1000000)) + " and "
                             + numberText(std::floor(bounds_->yMax / 1000000))
                             + "): a grid lies in one zone");
        if (!boundary_.empty())
            return;  // the grid is laid once the boundary is read
        // A stream takes any grid whose output its disk holds (checked when
        // the run begins).
        auto grid = planeGrid(*bounds_, *spacing_, std::numeric_limits<std::int64_t>::max());
        if (!grid)
            throw UsageError(grid.error());
        grid_ = *grid;
    }

    int run() override
    {
#ifdef VORMELIN_LEAN_PROGRAM
        return runFullProgram();
#endif
        if (!boundary_.empty()) {
            const TerrainBackend* backend = terrainBackendSayingWhy("--dem", false);
            return backend ? sampleBoundary(*backend, request_, boundary_, boundarySystem_, bounds_, *spacing_,
                                            withBoundary_, target_, spacingNote_, output_)
                           : kFailure;
        }
        if (bounds_) {
            const TerrainBackend* backend = terrainBackendSayingWhy("--dem", false);
            return backend ? samplePlaneGrid(*backend, request_, grid_, target_, spacingNote_, output_) : kFailure;
        }
        const TerrainBackend* backend = terrainBackendSayingWhy(terrain_);
        return backend ? sampleView(*backend, request_, *density_, output_) : kFailure;
    }

private:
    TerrainRequest request_;
    std::string_view terrain_;  // the option that picks the backend
    CLI::Option* world_ = nullptr;
    std::string worldPrefix_;
    std::string worldFallback_;
    std::optional<GeodeticPoint> centre_;
    std::optional<double> width_;
    bool earth_ = false;
    std::optional<GridDensity> density_;
    std::string output_ = "-";
    std::optional<PlaneBounds> bounds_;
    std::string boundary_, boundarySystem_;
    bool withBoundary_ = false;
    std::optional<double> spacing_;
    std::optional<int> scale_;
    std::string spacingNote_;
    TargetOptions target_;
    PlaneGrid grid_;
};

}  // namespace

std::unique_ptr<Command> makeSampleCommand(CLI::App& program)
{
    return std::make_unique<SampleCommand>(program);
}

}  // namespace vormelin::cli
