#include "files/ogr/GdalData.h"

#include <cpl_conv.h>

#include <filesystem>
#include <optional>

// installedGdalData(): the folder of the data installed with GDAL, if the
// platform has one apart from GDAL's own.
#ifdef _WIN32
#include "windows/GdalData.inc"
#else
#include "unix/GdalData.inc"
#endif

namespace vormelin::ogr {

void useInstalledGdalData()
{
    const char* set = CPLGetConfigOption("GDAL_DATA", nullptr);
    if (set && *set)
        return;
    if (const std::optional<std::string> folder = installedGdalData())
        CPLSetConfigOption("GDAL_DATA", folder->c_str());
}

std::string gdalDataFile(const char* name)
{
    const char* found = CPLFindFile("gdal", name);
    return found ? found : "";
}

}  // namespace vormelin::ogr
