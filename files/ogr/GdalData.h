#pragma once

#include <string>

namespace vormelin::ogr {

// Points GDAL at the data files installed with it (the DXF writer's
// header.dxf and trailer.dxf), unless GDAL_DATA names a folder: on Windows
// share/gdal beside the folder of GDAL's DLL (bin/), as PROJ finds share/proj
// beside its own, wherever the programs are installed; elsewhere the system's
// GDAL knows its folder. Call it before GDAL first looks for a data file.
void useInstalledGdalData();

// Where GDAL finds one of its data files, or empty when it finds none.
std::string gdalDataFile(const char* name);

}  // namespace vormelin::ogr
