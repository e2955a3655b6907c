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
    // The service says neither its heights' system nor its pixels.
    OpenedTerrain opened;
    opened.query = std::move(*query);
    return opened;
}

}  // namespace

const TerrainBackend& platformTerrainBackend()
{
    static const TerrainBackend backend{"--earth", false, checkNothing, openPlatformTerrain, nullptr};
    return backend;
}

}  // namespace vormelin
