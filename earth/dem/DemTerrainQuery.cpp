#include "earth/dem/DemTerrainQuery.h"

#include "table/CellText.h"

namespace vormelin::dem {

std::string noTerrainMessage(GeodeticPoint position, DemSample::Kind kind, const std::string& describedAs)
{
    return "no terrain at latitude " + realText(position.latitude) + ", longitude " + realText(position.longitude)
        + (kind == DemSample::Kind::noData ? ": " + describedAs + " has no data there" : ": outside " + describedAs);
}

namespace {

double terrainAt(TerrainReader& reader, GeodeticPoint position, const std::string& describedAs)
{
    DemSample sample;
    try {
        sample = reader.sample(position);
    } catch (const DemError& error) {
        throw TerrainError(error.what());
    }
    if (!sample.hasTerrain())
        throw TerrainError(noTerrainMessage(position, sample.kind, describedAs), TerrainProblem::NoTerrain);
    return sample.altitude;
}

}  // namespace

double DemPositionTerrain::altitudeAt(GeodeticPoint position)
{
    return terrainAt(reader_, position, describedAs_);
}

std::unique_ptr<TerrainPoint> DemTerrainQuery::pointOnTerrain(double x, double y)
{
    if (!isViewPoint(x, y))
        throw TerrainError("the view position (" + realText(x) + ", " + realText(y)
                           + ") is not within -1 to +1 on both axes");
    const GeodeticPoint position = viewPosition(view_, x, y);
    const double altitude = terrainAt(reader_, position, describedAs_);
    return std::make_unique<FixedTerrainPoint>(position.latitude, position.longitude, altitude);
}

}  // namespace vormelin::dem
