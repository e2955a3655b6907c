#include "cli/SiteOptions.h"

#include <cmath>

#include "geodesy/PlaneProjection.h"
#include "table/CellText.h"

#ifdef VORMELIN_HAVE_OGR
#include "survey/ogr/BoundaryFile.h"
#endif

namespace vormelin::cli {

std::optional<PlaneBounds> parseBounds(std::string_view text)
{
    const auto n = parseNumberList(text, 4);
    if (!n)
        return std::nullopt;
    for (const double coordinate : *n)
        if (!(std::fabs(coordinate) <= kPlaneCoordinateLimit))
            return std::nullopt;
    return PlaneBounds{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

void SiteOptions::declare(Command& c, Area area)
{
    area_ = area;
    c.addText("--dem", dem_, "FILE", "read the terrain from a DEM that GDAL opens");
    const auto declare = [&c](const OptionDeclaration& option, std::string& value) {
        return c.addText(std::string("--") + option.name, value, option.value, option.help);
    };
    world_ = declare(kWorldOption, worldPrefix_);
    world_->expected(0, 1);
    declare(kCacheOption, cache_);
    declare(kCacheSizeOption, cacheSize_);
    if (area == Area::required) {
        c.addText("--boundary", boundary_, "FILE",
                  "the site's boundary: the polygons of a KML, KMZ,\n"
                  "shapefile, GeoJSON or GeoPackage file, or the closed\n"
                  "polylines of a DXF drawing");
        c.addText("--boundary-system", boundarySystem_, "CRS",
                  "the boundary file's coordinate system where it states\n"
                  "none or another (EPSG:4549, a PROJ string, WKT)");
        c.addValue("--bounds", bounds_, "XMIN,YMIN,XMAX,YMAX",
                   "XMIN,YMIN,XMAX,YMAX in metres from -1e9 to 1e9 (X north, Y east)", parseBounds,
                   "a rectangle in plane metres instead of a boundary: X\n"
                   "north, Y east in the target system");
    }
    target_.declare(c, TargetOptions::Transformations::all,
                    "the site's zone (classically: central meridian 3N\n"
                    "degrees, easting prefix N)");
}

void SiteOptions::check()
{
    target_.check();
    const bool dem = !dem_.empty();
    const bool world = world_->count() > 0;
    if (int(dem) + int(world) != 1)
        throw UsageError("give the terrain: --dem FILE or --world [PREFIX]");
    if (!world && (!cache_.empty() || !cacheSize_.empty()))
        throw UsageError("--cache and --cache-size go with --world");
    terrain_ = dem ? "--dem" : "--world";
    request_.path = dem_;
    if (world && !worldPrefix_.empty())
        request_.world.prefix = worldPrefix_;
    request_.world.cache = cache_;
    request_.world.cacheSize = cacheSize_;
    if (dem)
        inputs_.push_back(dem_);
    if (area_ == Area::required) {
        if (boundary_.empty() == !bounds_.has_value())
            throw UsageError("give the site: --boundary FILE or --bounds XMIN,YMIN,XMAX,YMAX");
        if (!boundarySystem_.empty() && boundary_.empty())
            throw UsageError("--boundary-system goes with --boundary");
        if (bounds_ && (bounds_->xMin >= bounds_->xMax || bounds_->yMin >= bounds_->yMax))
            throw UsageError("--bounds go XMIN,YMIN,XMAX,YMAX (X north, Y east) with XMIN < XMAX and YMIN < YMAX");
        if (!boundary_.empty())
            inputs_.push_back(boundary_);
    }
    const TargetSystem& system = target_.system();
    if (!system.zonePrefix && target_.perPointZone())
        throw UsageError("--no-zone-prefix needs the site's zone: give --zone N or --central-meridian DEG");
    if (const TerrainBackend* backend = findTerrainBackend(terrain_))
        if (const Result<void, std::string> usable = backend->check(request_); !usable)
            throw UsageError(usable.error());
}

std::optional<PlaneSystem> planeSystemNear(const TargetOptions& target, std::optional<PlanePoint> near)
{
    std::optional<double> areaLatitude;
    if (target.needsAreaLatitude()) {
        areaLatitude = 35;
        for (int pass = 0; near && pass < 2; ++pass) {
            auto provisional = target.build(areaLatitude);
            if (!provisional) {
                printError(provisional.error());
                return std::nullopt;
            }
            const auto position = unproject(*provisional->projection, *near, 0);
            if (!position) {
                printError("the site's centre has no position: " + position.error().message);
                return std::nullopt;
            }
            areaLatitude = position->latitude;
        }
    }
    auto built = target.build(areaLatitude);
    if (!built) {
        printError(built.error());
        return std::nullopt;
    }
    return std::move(*built);
}

std::optional<Site> openSite(const TargetOptions& target, const std::string& boundary,
                             [[maybe_unused]] const std::string& boundarySystem, std::optional<PlaneBounds> bounds)
{
    const auto system = [&target](std::optional<PlanePoint> near) { return planeSystemNear(target, near); };
    if (bounds && boundary.empty()) {
        const PlanePoint centre{(bounds->xMin + bounds->xMax) / 2, (bounds->yMin + bounds->yMax) / 2};
        std::optional<PlaneSystem> plane = system(centre);
        if (!plane)
            return std::nullopt;
        printNotes(plane->notes);
        const PlaneBounds& b = *bounds;
        survey::Ring ring{{{b.xMin, b.yMin}, {b.xMin, b.yMax}, {b.xMax, b.yMax}, {b.xMax, b.yMin}}};
        return Site{std::move(*plane), survey::Boundary({survey::BoundaryPart{ring, {}}}), b};
    }
#ifdef VORMELIN_HAVE_OGR
    std::optional<PlaneSystem> plane = system(std::nullopt);
    std::vector<std::string> notes;
    for (int pass = 0; plane && pass < 2; ++pass) {
        notes.clear();
        auto read = survey::ogr::readBoundary({boundary, boundarySystem}, *plane->projection, notes);
        if (!read) {
            printError(read.error().message);
            return std::nullopt;
        }
        const PlaneBounds extent = read->extent();
        if (target.perPointZone() && std::floor(extent.yMin / 1000000) != std::floor(extent.yMax / 1000000)) {
            printError("the boundary " + boundary + " reaches into two zones (easting prefixes "
                       + numberText(std::floor(extent.yMin / 1000000)) + " and "
                       + numberText(std::floor(extent.yMax / 1000000))
                       + "): give --zone N to lay the site in one");
            return std::nullopt;
        }
        if (target.needsAreaLatitude() && pass == 0) {
            plane = system(PlanePoint{(extent.xMin + extent.xMax) / 2, (extent.yMin + extent.yMax) / 2});
            continue;
        }
        printNotes(plane->notes);
        printNotes(notes);
        return Site{std::move(*plane), std::move(*read), extent};
    }
    return std::nullopt;
#else
    printError("this vormelin-cli is built without GDAL, so --boundary is not available; use --bounds");
    return std::nullopt;
#endif
}

std::optional<OpenedTerrain> SiteOptions::openTerrain() const
{
    const TerrainBackend* backend = findTerrainBackend(terrain_);
    if (!backend) {
        printError("this vormelin-cli is built without GDAL, so " + std::string(terrain_) + " is not available");
        return std::nullopt;
    }
    TerrainResult<OpenedTerrain> opened = backend->open(request_, processEarthHandles());
    if (!opened) {
        printError(opened.error().reason);
        return std::nullopt;
    }
    printNotes(opened->notes);
    return std::move(*opened);
}

std::optional<OpenedTerrain> SiteOptions::openDem(const std::string& path)
{
    const TerrainBackend* backend = findTerrainBackend("--dem");
    if (!backend) {
        printError("this vormelin-cli is built without GDAL, so a design surface is not available");
        return std::nullopt;
    }
    TerrainRequest request;
    request.path = path;
    TerrainResult<OpenedTerrain> opened = backend->open(request, processEarthHandles());
    if (!opened) {
        printError("the design surface: " + opened.error().reason);
        return std::nullopt;
    }
    printNotes(opened->notes);
    return std::move(*opened);
}

}  // namespace vormelin::cli
