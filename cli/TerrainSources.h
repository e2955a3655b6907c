// sample's terrain sources: the DEM read in-process (GDAL) and the running
// terrain service (Qt D-Bus on Linux, COM on Windows). GDAL and Qt bring
// some 120 shared libraries with them, whose loading cost every command
// 50 ms and 30 MiB before it did anything; so where the system loads
// modules at run time the sources live in one of their own,
// vormelin-cli-terrain, which sample opens when it runs and no other
// command ever loads.
#pragma once

#include <optional>
#include <string>

#include "base/Result.h"
#include "geodesy/GaussKruger.h"
#include "sampling/GridDensity.h"

namespace vormelin::cli {

struct TerrainSources {
    // Null where this build has no such source.
    int (*sampleDem)(const std::string& path, GeodeticPoint centre, double width, GridDensity density,
                     const std::string& output) = nullptr;
    int (*sampleEarth)(GridDensity density, const std::string& output) = nullptr;
    // What is wrong with a DEM view of this centre and width, if anything.
    std::optional<std::string> (*demViewProblem)(GeodeticPoint centre, double width) = nullptr;
};

// The sources of this build, loaded on first use; fails with why they could
// not be loaded and what to do.
Result<const TerrainSources*, std::string> terrainSources();

}  // namespace vormelin::cli
