// The picture of terrain: hypsometric tints on a fixed ramp of absolute
// heights (the same colour means the same height in every view), shaded by
// a light from the north-west.
#pragma once

#include <QColor>
#include <QImage>
#include <span>

#include "earth/dem/TerrainSource.h"

namespace vormelin::earth {

struct RampStop {
    double metres;
    QColor colour;
};

// From the sea floor to the highest peaks; heights between stops blend.
std::span<const RampStop> elevationRamp() noexcept;
QColor elevationColour(double metres) noexcept;
// The colour of places without terrain (or not read yet).
QColor noTerrainColour() noexcept;

// The shaded relief of a raster whose pixels are cellSize metres on the ground.
QImage shadeRelief(const dem::ViewRaster& raster, double cellSize);

}  // namespace vormelin::earth
