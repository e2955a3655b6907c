#include "sampling/TerrainQuery.h"

#include <cmath>

#include "table/CellText.h"

namespace vormelin {

TerrainResult<void> TerrainQuery::checkFinite(const TerrainPoint& point)
{
    if (std::isfinite(point.latitude) && std::isfinite(point.longitude) && std::isfinite(point.altitude))
        return {};
    return terrainFailure("the terrain service answered a value that is not a number (latitude "
                              + realText(point.latitude) + ", longitude " + realText(point.longitude)
                              + ", altitude " + realText(point.altitude) + ")",
                          TerrainProblem::NotANumber);
}

}  // namespace vormelin
