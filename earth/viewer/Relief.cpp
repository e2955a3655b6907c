#include "earth/viewer/Relief.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vormelin::earth {
namespace {

// Water below sea level and at it (the world terrain's sea is 0 m), then
// lowland green through ochre and brown to rock and snow. The steps are
// closer at low heights, where most surveying happens.
const std::array<RampStop, 13> kRamp{{
    {-500, Rgb{0x7f, 0xa7, 0xc9}},
    {0, Rgb{0xa9, 0xc8, 0xe0}},
    {0.5, Rgb{0x4f, 0x8a, 0x4a}},
    {100, Rgb{0x6e, 0x9f, 0x52}},
    {200, Rgb{0x95, 0xb3, 0x5c}},
    {300, Rgb{0xbc, 0xc0, 0x68}},
    {450, Rgb{0xd9, 0xc4, 0x7a}},
    {600, Rgb{0xd6, 0xa8, 0x65}},
    {1000, Rgb{0xc0, 0x86, 0x52}},
    {2000, Rgb{0x9c, 0x6e, 0x4c}},
    {3000, Rgb{0x8a, 0x7a, 0x70}},
    {4500, Rgb{0xc8, 0xc4, 0xc0}},
    {6000, Rgb{0xfa, 0xfa, 0xfa}},
}};

}  // namespace

std::span<const RampStop> elevationRamp() noexcept
{
    return kRamp;
}

Rgb elevationColour(double metres) noexcept
{
    if (!(metres > kRamp.front().metres))
        return kRamp.front().colour;
    for (std::size_t k = 1; k < kRamp.size(); ++k) {
        if (metres <= kRamp[k].metres) {
            const RampStop& a = kRamp[k - 1];
            const RampStop& b = kRamp[k];
            const double t = (metres - a.metres) / (b.metres - a.metres);
            return Rgb{static_cast<int>(a.colour.red + (b.colour.red - a.colour.red) * t),
                       static_cast<int>(a.colour.green + (b.colour.green - a.colour.green) * t),
                       static_cast<int>(a.colour.blue + (b.colour.blue - a.colour.blue) * t)};
        }
    }
    return kRamp.back().colour;
}

Rgb noTerrainColour() noexcept
{
    return Rgb{0xc8, 0xd4, 0xdc};
}

Rgb unreadColour() noexcept
{
    return Rgb{0xa0, 0x30, 0x30};
}

ReliefImage shadeRelief(const dem::ViewRaster& raster, double cellSize)
{
    const int width = raster.width;
    const int height = raster.height;
    ReliefImage image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    // Light from the north-west, 45 degrees up; relief exaggerated twice.
    constexpr double kAzimuth = 315 * std::numbers::pi / 180;
    constexpr double kAltitude = 45 * std::numbers::pi / 180;
    const double lightEast = std::sin(kAzimuth) * std::cos(kAltitude);
    const double lightNorth = std::cos(kAzimuth) * std::cos(kAltitude);
    const double lightUp = std::sin(kAltitude);
    const double z = 2.0 / (8 * std::max(cellSize, 1e-6));
    auto at = [&](int c, int r, float centre) {
        c = std::clamp(c, 0, width - 1);
        r = std::clamp(r, 0, height - 1);
        const float value = raster.at(c, r);
        return std::isfinite(value) ? double(value) : double(centre);
    };
    const std::uint32_t none = noTerrainColour().pixel();
    for (int r = 0; r < height; ++r) {
        std::uint32_t* line = image.pixels.data() + static_cast<std::size_t>(r) * width;
        for (int c = 0; c < width; ++c) {
            const float e = raster.at(c, r);
            if (!std::isfinite(e)) {
                line[c] = none;
                continue;
            }
            const double east = (at(c + 1, r - 1, e) + 2 * at(c + 1, r, e) + at(c + 1, r + 1, e))
                - (at(c - 1, r - 1, e) + 2 * at(c - 1, r, e) + at(c - 1, r + 1, e));
            const double north = (at(c - 1, r - 1, e) + 2 * at(c, r - 1, e) + at(c + 1, r - 1, e))
                - (at(c - 1, r + 1, e) + 2 * at(c, r + 1, e) + at(c + 1, r + 1, e));
            const double p = east * z;
            const double q = north * z;
            const double shade =
                std::max(0.0, (-p * lightEast - q * lightNorth + lightUp) / std::sqrt(1 + p * p + q * q));
            const Rgb base = elevationColour(e);
            const double light = 0.35 + 0.8 * shade;
            line[c] = Rgb{std::min(255, static_cast<int>(base.red * light)), std::min(255, static_cast<int>(base.green * light)),
                          std::min(255, static_cast<int>(base.blue * light))}
                          .pixel();
        }
    }
    return image;
}

}  // namespace vormelin::earth
