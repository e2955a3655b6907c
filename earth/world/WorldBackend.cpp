#include "earth/world/WorldBackend.h"

#include <memory>
#include <utility>

#include "earth/dem/DemTerrainQuery.h"
#include "earth/world/BlockCache.h"
#include "earth/world/WorldTerrain.h"

namespace vormelin::world {

Result<WorldOptions, std::string> worldOptionsFrom(const WorldArguments& given)
{
    WorldOptions options;
    if (given.prefix && given.prefix->empty())
        return fail(std::string("--world needs PREFIX, not an empty value (leave PREFIX out for the default)"));
    if (given.prefix)
        options.prefix = *given.prefix;
    if (given.fallback && given.fallback->empty())
        return fail(std::string("--world-fallback needs PREFIX, or \"none\" for no fallback"));
    // GLO-90 stands behind the public GLO-30, which leaves out the cells of
    // a few countries; another source has no fallback unless one is given.
    if (given.fallback)
        options.fallbackPrefix = *given.fallback == "none" ? std::string() : *given.fallback;
    else
        options.fallbackPrefix = defaultFallbackPrefix(options.prefix);
    options.cacheFolder = given.cache;
    if (!given.cacheSize.empty()) {
        const auto size = parseByteSize(given.cacheSize);
        if (!size)
            return fail("--cache-size: " + size.error());
        options.cacheBytes = *size;
    }
    return options;
}

namespace {

TerrainResult<TerrainFacts> worldFacts(const TerrainRequest& /*request*/)
{
    return TerrainFacts{HeightSystem::egm2008(), std::string("Copernicus DEM, ") + kCopernicusAttribution};
}

Result<void, std::string> checkWorld(const TerrainRequest& request)
{
    if (auto options = worldOptionsFrom(request.world); !options)
        return fail(std::move(options).error());
    return dem::checkRequestView(request);
}

// sample --world: the world terrain read in-process over the view given.
TerrainResult<OpenedTerrain> openWorld(const TerrainRequest& request, EarthHandles& /*handles*/)
{
    auto options = worldOptionsFrom(request.world);
    if (!options)
        return terrainFailure(std::move(options).error());
    auto source = WorldSource::open(*options);
    if (!source)
        return terrainFailure(std::move(source).error());
    auto reader = (*source)->makeReader();
    if (!reader)
        return terrainFailure(std::move(reader).error().message);
    OpenedTerrain opened;
    opened.notes = (*source)->notes();
    std::optional<dem::ViewFrame> view;
    if (request.view) {
        view = dem::viewFrameOf(*request.view);
        for (std::string& note : (*source)->viewNotes(*view))
            opened.notes.push_back(std::move(note));
    }
    opened.notes.push_back(std::string("Copernicus DEM, ") + kCopernicusAttribution);
    opened.heights = worldFacts(request)->heights;
    opened.credit = worldFacts(request)->credit;
    // A tile's pixel size is in its header, read here if not yet.
    opened.pixelsWiderThan = [world = *source](GeodeticPoint near, double spacing) -> std::optional<double> {
        const std::optional<WorldTile> tile = world->tileAt(cellAt(near.latitude, near.longitude));
        if (!tile || !world->tileInfo(*tile))
            return std::nullopt;
        return dem::pixelsWiderThanSpacing(world->pixelSize(near), near.latitude, spacing);
    };
    std::string describedAs = (*source)->describedAs();
    const std::shared_ptr<WorldSource> tiles = *source;
    auto query = std::make_unique<dem::DemTerrainQuery>(std::move(*reader), std::move(*source),
                                                        std::move(describedAs), view);
    query->setPixelSize([tiles](GeodeticPoint near) { return tiles->pixelSize(near); });
    opened.query = std::move(query);
    return opened;
}

}  // namespace

}  // namespace vormelin::world

namespace vormelin {

const TerrainBackend& worldTerrainBackend()
{
    static const TerrainBackend backend{"--world", true, world::checkWorld, world::openWorld, world::worldFacts};
    return backend;
}

}  // namespace vormelin
