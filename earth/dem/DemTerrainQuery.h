// The terrain query of a DEM read in-process: what vormelin-earth answers on
// the bus, without the bus. vormelin-cli sample --dem runs the grid walk
// over it.
#pragma once

#include <memory>
#include <string>

#include "earth/dem/Dem.h"
#include "earth/dem/ViewGeometry.h"
#include "sampling/PlaneGridSampling.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::dem {

using vormelin::FixedTerrainPoint;

// "no terrain at latitude 49.5, longitude 5.9: outside the DEM x.tif" and the
// like: the message of a position without terrain.
std::string noTerrainMessage(GeodeticPoint position, DemSample::Kind kind, const std::string& demName);

class DemTerrainQuery final : public TerrainQuery {
public:
    // dem must outlive the query.
    DemTerrainQuery(Dem& dem, const ViewFrame& view) noexcept : dem_(dem), view_(view) {}

    // Throws TerrainError for an x or y outside −1 … +1, a position with no
    // terrain (the message gives its latitude and longitude) and a DEM that
    // cannot be read.
    std::unique_ptr<TerrainPoint> pointOnTerrain(double x, double y) override;

private:
    Dem& dem_;
    ViewFrame view_;
};

// The same DEM for grids laid out in plane coordinates: the altitude at a
// geographic position.
class DemPositionTerrain final : public PositionTerrain {
public:
    // dem must outlive the terrain.
    explicit DemPositionTerrain(Dem& dem) noexcept : dem_(dem) {}

    // Throws TerrainError for a position without terrain (naming it) and a
    // DEM that cannot be read.
    double altitudeAt(GeodeticPoint position) override;

private:
    Dem& dem_;
};

}  // namespace vormelin::dem
