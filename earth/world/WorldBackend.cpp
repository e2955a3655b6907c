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
    opened.notes.push_back(std::string("Copernicus DEM, ") + kCopernicusAttribution);
    std::optional<dem::ViewFrame> view;
    if (request.view)
        view = dem::viewFrameOf(*request.view);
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
    static const TerrainBackend backend{"--world", true, world::checkWorld, world::openWorld};
    return backend;
}

}  // namespace vormelin
