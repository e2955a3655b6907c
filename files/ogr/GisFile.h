// GIS outputs through GDAL/OGR: the converted points as 3D points with their
// point number, in GeoPackage, shapefile, GeoJSON, KML, DXF or CSV, the
// format chosen by the file's extension. The files are built in memory, so
// that they are written all or nothing with the other outputs of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace vormelin::ogr {

enum class GisFormat { geoPackage, shapefile, geoJson, kml, dxf, csv };

// By the extension, in any case: .gpkg, .shp, .geojson (or .json), .kml,
// .dxf, .csv.
std::optional<GisFormat> gisFormatOf(std::string_view path);
// "GeoPackage", "shapefile", ...
std::string gisFormatName(GisFormat format);
// KML holds longitude and latitude on WGS 84 only.
inline bool gisFormatIsWgs84(GisFormat format) noexcept { return format == GisFormat::kml; }
// DXF and CSV hold no coordinate reference system.
bool gisFormatHoldsCrs(GisFormat format) noexcept;

struct GisPoint {
    std::int64_t number = 0;
    double x = 0;  // easting, or longitude for KML
    double y = 0;  // northing, or latitude for KML
    double z = 0;  // elevation, metres
};

// One file of the dataset: a shapefile is .shp, .shx, .dbf and .prj.
struct GisFile {
    std::string path;  // beside the path asked for
    std::string bytes;
};

struct GisError {
    std::string message;
};

// The files of a dataset at path holding the points, each a 3D point with an
// integer field "number" (in DXF a POINT on layer POINTS and the number as a
// TEXT on layer NUMBERS, in KML the number as the placemark's name, in CSV
// the columns number, easting, northing, elevation). crsDefinition is WKT or a PROJ string, written
// into formats that hold one; empty for none. For KML the points must be
// longitude and latitude and the definition is WGS 84's whatever is given.
Result<std::vector<GisFile>, GisError> buildGisFiles(const std::string& path, const std::vector<GisPoint>& points,
                                                     const std::string& crsDefinition);

}  // namespace vormelin::ogr
