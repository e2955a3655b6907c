// The terrain query of terrain read in-process: what vormelin-earth answers
// on the bus, without the bus. vormelin-cli sample --dem and --world run the
// grid walk over it.
#pragma once

#include <memory>
#include <string>

#include "earth/dem/TerrainSource.h"
#include "earth/dem/ViewGeometry.h"
#include "sampling/PlaneGridSampling.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::dem {

using vormelin::FixedTerrainPoint;

class DemTerrainQuery final : public TerrainQuery {
public:
    // reader must outlive the query; describedAs names the terrain in
    // messages ("the DEM x.tif").
    DemTerrainQuery(TerrainReader& reader, std::string describedAs, const ViewFrame& view)
        : reader_(reader), describedAs_(std::move(describedAs)), view_(view)
    {
    }

    // Throws TerrainError for an x or y outside −1 … +1, a position with no
    // terrain (the message gives its latitude and longitude) and data that
    // cannot be read.
    std::unique_ptr<TerrainPoint> pointOnTerrain(double x, double y) override;

private:
    TerrainReader& reader_;
    std::string describedAs_;
    ViewFrame view_;
};

// The same terrain for grids laid out in plane coordinates: the altitude at
// a geographic position.
class DemPositionTerrain final : public PositionTerrain {
public:
    // reader must outlive the terrain; describedAs as for DemTerrainQuery.
    DemPositionTerrain(TerrainReader& reader, std::string describedAs)
        : reader_(reader), describedAs_(std::move(describedAs))
    {
    }

    // Throws TerrainError for a position without terrain (naming it) and
    // data that cannot be read.
    double altitudeAt(GeodeticPoint position) override;

private:
    TerrainReader& reader_;
    std::string describedAs_;
};

}  // namespace vormelin::dem
