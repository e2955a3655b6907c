#include "earth/dem/DemTerrainQuery.h"

#include "table/CellText.h"

namespace vormelin::dem {

std::string noTerrainMessage(GeodeticPoint position, DemSample::Kind kind, const std::string& demName)
{
    return "no terrain at latitude " + realText(position.latitude) + ", longitude " + realText(position.longitude)
        + (kind == DemSample::Kind::noData ? ": the DEM " + demName + " has no data there"
                                           : ": outside the DEM " + demName);
}

namespace {

double terrainAt(Dem& dem, GeodeticPoint position)
{
    DemSample sample;
    try {
        sample = dem.sample(position);
    } catch (const DemError& error) {
        throw TerrainError(error.what());
    }
    if (!sample.hasTerrain())
        throw TerrainError(noTerrainMessage(position, sample.kind, dem.displayName()), TerrainProblem::NoTerrain);
    return sample.altitude;
}

}  // namespace

double DemPositionTerrain::altitudeAt(GeodeticPoint position)
{
    return terrainAt(dem_, position);
}

std::unique_ptr<TerrainPoint> DemTerrainQuery::pointOnTerrain(double x, double y)
{
    if (!isViewPoint(x, y))
        throw TerrainError("the view position (" + realText(x) + ", " + realText(y)
                           + ") is not within -1 to +1 on both axes");
    const GeodeticPoint position = viewPosition(view_, x, y);
    const double altitude = terrainAt(dem_, position);
    return std::make_unique<FixedTerrainPoint>(position.latitude, position.longitude, altitude);
}

}  // namespace vormelin::dem
