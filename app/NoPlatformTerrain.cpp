// Stands in for the platform's terrain library in builds without one: the
// program runs, and sampling says what is missing.
#include "sampling/PlatformTerrain.h"

namespace vormelin {

TerrainResult<std::unique_ptr<TerrainQuery>> makePlatformTerrainQuery(EarthHandles& /*handles*/)
{
    return terrainFailure("no terrain service is built into this program; start vormelin-earth and use a build "
                       "of vormelin that includes its terrain client");
}

}  // namespace vormelin
