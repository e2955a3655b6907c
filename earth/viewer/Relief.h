// The picture of terrain: hypsometric tints on a fixed ramp of absolute
// heights (the same colour means the same height in every view), shaded by
// a light from the north-west.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "earth/dem/TerrainSource.h"

namespace vormelin::earth {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    // 0xffRRGGBB, as toolkits' 32-bit pixels (Qt's QRgb) hold it
    std::uint32_t pixel() const noexcept
    {
        return 0xff000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8
            | static_cast<std::uint32_t>(blue);
    }
    bool operator==(const Rgb&) const = default;
};

struct RampStop {
    double metres;
    Rgb colour;
};

// From the sea floor to the highest peaks; heights between stops blend.
std::span<const RampStop> elevationRamp() noexcept;
Rgb elevationColour(double metres) noexcept;
// The colour of places without terrain (or not read yet).
Rgb noTerrainColour() noexcept;
// The hatching over a part of a picture that could not be read.
Rgb unreadColour() noexcept;

// A picture: width × height pixels (Rgb::pixel()), row by row from the top.
struct ReliefImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const noexcept { return pixels.empty(); }
    std::uint32_t at(int column, int row) const { return pixels[static_cast<std::size_t>(row) * width + column]; }
};

// The shaded relief of a raster whose pixels are cellSize metres on the ground.
ReliefImage shadeRelief(const dem::ViewRaster& raster, double cellSize);

}  // namespace vormelin::earth
