#include "sampling/TerrainQuery.h"

#include <cmath>

#include "geodesy/CollectionRows.h"
#include "table/CellText.h"

namespace vormelin {

TerrainResult<void> TerrainQuery::checkFinite(const TerrainPoint& point)
{
    if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude) || !std::isfinite(point.altitude))
        return terrainFailure("the terrain service answered a value that is not a number (latitude "
                                  + numberText(point.latitude) + ", longitude " + numberText(point.longitude)
                                  + ", altitude " + numberText(point.altitude) + ")",
                              TerrainProblem::NotANumber);
    // A DEM's NoData that it does not declare reads as an altitude of -3.4e38:
    // no terrain there.
    if (!(std::fabs(point.altitude) <= kElevationLimit))
        return terrainFailure(altitudeBeyondTheEarth(point.altitude), TerrainProblem::NoTerrain);
    return {};
}

}  // namespace vormelin
