// Tiles in the layout of the Copernicus DEM bucket, small, for tests: named
// after their south-west corner, pixel centres on whole fractions of a degree
// from the north-west corner (so the raster reaches half a pixel past the
// west and north edges), written as COGs with an overview.
#pragma once

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "earth/dem/GdalSetup.h"

namespace vormelin::testing {

constexpr double kTileNoData = -32767;

// A tile of `across` × `down` pixels a degree.
struct TileSpec {
    int south;
    int west;
    int across;
    int down;
    bool withNoDataPixel = false;  // one NoData pixel, 20 rows down and half-way across
    // Where the raster lies, as a GDAL geotransform, when not on its cell
    // (a tile of a broken source).
    std::optional<std::array<double, 6>> placement = std::nullopt;
};

inline std::string tileName(int south, int west)
{
    char name[64];
    std::snprintf(name, sizeof name, "Copernicus_DSM_COG_10_%c%02d_00_%c%03d_00_DEM", south < 0 ? 'S' : 'N',
                  std::abs(south), west < 0 ? 'W' : 'E', std::abs(west));
    return name;
}

// Smooth ground with some relief, in metres.
inline double tileGround(double latitude, double longitude)
{
    return 200 + 37 * (latitude - 49) + 53 * (longitude - 5) + 11 * std::sin(7 * longitude) * std::cos(5 * latitude);
}

// Writes the tile as a COG of 128 × 128 blocks; every pixel value if given,
// else the ground.
inline void writeTile(const std::filesystem::path& file, const TileSpec& tile, double value = NAN)
{
    dem::registerGdal();
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr raster(memory->Create("", tile.across, tile.down, 1, GDT_Float32, nullptr));
    std::array<double, 6> transform = tile.placement.value_or(std::array<double, 6>{
        tile.west - 0.5 / tile.across, 1.0 / tile.across, 0, tile.south + 1 + 0.5 / tile.down, 0, -1.0 / tile.down});
    raster->SetGeoTransform(transform.data());
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    raster->SetSpatialRef(&wgs84);
    raster->GetRasterBand(1)->SetNoDataValue(kTileNoData);
    std::vector<float> values;
    for (int row = 0; row < tile.down; ++row)
        for (int column = 0; column < tile.across; ++column)
            values.push_back(static_cast<float>(
                std::isnan(value) ? tileGround(tile.south + 1 - double(row) / tile.down,
                                               tile.west + double(column) / tile.across)
                                  : value));
    if (tile.withNoDataPixel)
        values[static_cast<std::size_t>(20 * tile.across + tile.across / 2)] = static_cast<float>(kTileNoData);
    ASSERT_EQ(raster->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, tile.across, tile.down, values.data(), tile.across,
                                                 tile.down, GDT_Float32, 0, 0, nullptr),
              CE_None);
    std::filesystem::create_directories(file.parent_path());
    const char* options[] = {"BLOCKSIZE=128", "COMPRESS=DEFLATE", "OVERVIEWS=AUTO", nullptr};
    GDALDriver* cog = GetGDALDriverManager()->GetDriverByName("COG");
    GDALDatasetUniquePtr written(
        cog->CreateCopy(file.string().c_str(), raster.get(), FALSE, const_cast<char**>(options), nullptr, nullptr));
    ASSERT_TRUE(written);
}

// Writes the tiles under root in the bucket's layout, with their tileList.txt
// (CR LF lines and blank lines, which a list may have).
inline void writeTileFolder(const std::filesystem::path& root, const std::vector<TileSpec>& tiles)
{
    std::string list;
    for (const TileSpec& tile : tiles) {
        const std::string name = tileName(tile.south, tile.west);
        writeTile(root / name / (name + ".tif"), tile);
        list += name + "\r\n\r\n";
    }
    std::ofstream(root / "tileList.txt", std::ios::binary) << list;
}

}  // namespace vormelin::testing
