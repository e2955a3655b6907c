// The benchmarks' world tiles: the size of the Copernicus DEM's (3600 × 3600
// Float32, 1024-pixel blocks, DEFLATE with the floating-point predictor,
// overviews) over synthetic rough ground, 44 MB a tile, as GLO-30 tiles of
// hilly land are. Shared by world_bench and world_bench_tiles.
#pragma once

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "earth/dem/GdalSetup.h"

namespace vormelin::bench {

constexpr int kPixels = 3600;

inline std::string worldTileName(int south, int west)
{
    char name[64];
    std::snprintf(name, sizeof name, "Copernicus_DSM_COG_10_N%02d_00_E%03d_00_DEM", south, west);
    return name;
}

// Hills and valleys with decimetre detail, as a DSM of rough country has.
inline float ground(double latitude, double longitude, std::mt19937& random)
{
    double value = 400;
    double amplitude = 300;
    double frequency = 3;
    for (int octave = 0; octave < 7; ++octave) {
        value += amplitude * std::sin(frequency * longitude * 6.1 + octave) * std::cos(frequency * latitude * 5.3 - octave);
        amplitude *= 0.5;
        frequency *= 2.1;
    }
    return static_cast<float>(value + std::uniform_real_distribution<double>(-1.5, 1.5)(random));
}

// Four tiles around 31 N 114 E and their tileList.txt in folder, in the
// layout of the Copernicus DEM bucket; made once and kept.
inline void makeWorldTiles(const std::filesystem::path& kFolder)
{
    namespace fs = std::filesystem;
    dem::registerGdal();
    std::string list;
    std::mt19937 random(31);
    for (int south = 30; south <= 31; ++south) {
        for (int west = 113; west <= 114; ++west) {
            const std::string name = worldTileName(south, west);
            list += name + "\n";
            const fs::path file = kFolder / name / (name + ".tif");
            if (fs::exists(file))
                continue;
            fs::create_directories(file.parent_path());
            GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
            GDALDatasetUniquePtr raster(memory->Create("", kPixels, kPixels, 1, GDT_Float32, nullptr));
            double transform[6] = {west - 0.5 / kPixels, 1.0 / kPixels, 0, south + 1 + 0.5 / kPixels, 0, -1.0 / kPixels};
            raster->SetGeoTransform(transform);
            OGRSpatialReference wgs84;
            wgs84.importFromEPSG(4326);
            raster->SetSpatialRef(&wgs84);
            std::vector<float> row(kPixels);
            for (int r = 0; r < kPixels; ++r) {
                for (int c = 0; c < kPixels; ++c)
                    row[static_cast<std::size_t>(c)] =
                        ground(south + 1 - double(r) / kPixels, west + double(c) / kPixels, random);
                if (raster->GetRasterBand(1)->RasterIO(GF_Write, 0, r, kPixels, 1, row.data(), kPixels, 1,
                                                       GDT_Float32, 0, 0, nullptr)
                    != CE_None)
                    throw std::runtime_error("cannot write the bench tile");
            }
            const char* options[] = {"BLOCKSIZE=1024", "COMPRESS=DEFLATE", "PREDICTOR=YES", "OVERVIEWS=AUTO",
                                     nullptr};
            GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("COG")->CreateCopy(
                file.string().c_str(), raster.get(), FALSE, const_cast<char**>(options), nullptr, nullptr));
        }
    }
    std::ofstream(kFolder / "tileList.txt") << list;
}

}  // namespace vormelin::bench
