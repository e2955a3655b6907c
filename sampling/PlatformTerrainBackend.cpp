// sample --earth as a terrain backend: the platform's terrain service for its
// own view. Built into the platform's terrain library (Vormelin::PlatformTerrain),
// the bus client's and the COM client's alike.
#include "sampling/PlatformTerrain.h"
#include "sampling/TerrainBackend.h"

namespace vormelin {
namespace {

Result<void, std::string> checkNothing(const TerrainRequest& /*request*/)
{
    return {};
}

TerrainResult<OpenedTerrain> openPlatformTerrain(const TerrainRequest& /*request*/, EarthHandles& handles)
{
    TerrainResult<std::unique_ptr<TerrainQuery>> query = makePlatformTerrainQuery(handles);
    if (!query)
        return fail(std::move(query).error());
    // The service answers one caller at a time and does not say its pixels;
    // its heights' system where it says it. One it cannot reach now leaves
    // them unknown: the run's first query says why it fails.
    OpenedTerrain opened;
    opened.query = std::move(*query);
    if (TerrainResult<HeightSystem> heights = opened.query->heightSystem())
        opened.heights = std::move(*heights);
    return opened;
}

}  // namespace

const TerrainBackend& platformTerrainBackend()
{
    static const TerrainBackend backend{"--earth", false, checkNothing, openPlatformTerrain, nullptr};
    return backend;
}

}  // namespace vormelin
