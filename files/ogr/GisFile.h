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
    // The collection's point number or name, its bytes as the collection
    // holds them (code page 936); when any point has one, "number" is a
    // text field holding it: as UTF-8 text where the format's text is
    // UTF-8 (GeoPackage, GeoJSON, KML, DXF), in code page 936 in a
    // shapefile (its .cpg says 936) and as it stands in a CSV, as in the
    // point files. A name that is UTF-8 already (a collection written so)
    // is taken as UTF-8.
    std::optional<std::string> name;
};

// What a dataset says of its points beyond their coordinates: the system of
// their heights and the credit of the terrain they were read from. Written
// where the format holds such text: a GeoPackage's layer description
// (gpkg_contents) and metadata (gpkg_metadata: HEIGHT_SYSTEM, CREDIT), a
// GeoJSON's "description" member, a KML document's description, a comment
// (group 999) at the head of a DXF. A shapefile and a CSV hold no such text.
struct GisMetadata {
    std::string heights;  // "EGM2008 height (EPSG:3855)", "unknown"; empty: not said
    std::string credit;   // empty for none

    bool empty() const noexcept { return heights.empty() && credit.empty(); }
    // "Terrain points; heights: EGM2008 height (EPSG:3855); Copernicus DEM, © …"
    std::string description() const;
};
bool gisFormatHoldsMetadata(GisFormat format) noexcept;
// The vertical system of a definition PROJ reads, as GDAL names it ("Yellow
// Sea 1985 height (EPSG:5737)"): a vertical system itself, or a compound
// system's vertical part; empty for one without.
std::string verticalSystemText(const std::string& definition);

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
// metadata goes into the formats that hold it (GisMetadata).
Result<std::vector<GisFile>, GisError> buildGisFiles(const std::string& path, const std::vector<GisPoint>& points,
                                                     const std::string& crsDefinition,
                                                     const GisMetadata& metadata = {});

// A drawing for CAD and GIS: 3D polylines (contours, sections, a grid),
// points and labels, each on a named layer.
struct GisVertex {
    double x = 0;  // easting
    double y = 0;  // northing
    double z = 0;  // elevation, metres
};
struct GisLine {
    std::string layer;
    std::vector<GisVertex> vertices;
    double elevation = 0;  // the line's level (a contour's), metres
};
struct GisLabel {
    std::string layer;
    GisVertex at;          // the text's insertion point, its lower left corner
    std::string text;      // UTF-8
    double height = 1;     // the text's height, drawing units (metres)
};
struct GisDrawing {
    std::vector<GisLine> lines;
    std::vector<GisLabel> labels;
};

// The files of a drawing at path. In DXF every line is a polyline at its
// vertices' heights on its layer (a line at one height is an LWPOLYLINE
// whose elevation, group code 38, is that height; x easting, y northing, as
// CAD has them) and every label a TEXT on its layer. In the other formats
// (GeoPackage, shapefile, GeoJSON) the lines are 3D line strings with the
// fields "elevation" and "layer", in the coordinate system crsDefinition
// (WKT or a PROJ string; empty for none); labels are DXF's only, and a
// drawing with labels is refused in another format.
Result<std::vector<GisFile>, GisError> buildGisDrawing(const std::string& path, const GisDrawing& drawing,
                                                       const std::string& crsDefinition);

// The files that an earlier dataset at path may have beside it and that the
// new one (files, as buildGisFiles gives them) does not write: a shapefile's
// .shx, .dbf, .prj, .cpg, its indexes (.qix, .sbn and .sbx, .fbn and .fbx,
// .ain and .aih, .atx, .ixs, .mxs), .qpj and .shp.xml; a GeoPackage's
// SQLite journals (-wal, -shm, -journal), which SQLite would play back into
// the new file; a CSV's .csvt. Left beside the new dataset they describe the
// old points: a spatial index then misses the new ones. Only those names of
// path's own base name (the extension in lower or upper case) that exist as
// files or links, and none that is a file of files or of keep (the run's
// inputs), however named.
std::vector<std::string> staleGisFiles(const std::string& path, const std::vector<GisFile>& files,
                                       const std::vector<std::string>& keep);

// Removes the files staleGisFiles named, once the new dataset is in place;
// a name that has become a folder or anything else but a file or link is
// left. Fails at the first file that cannot be removed, naming it, the
// reason and what to do; removed holds those removed until then.
Result<void, GisError> removeStaleGisFiles(const std::string& path, const std::vector<std::string>& stale,
                                           std::vector<std::string>& removed);

}  // namespace vormelin::ogr
