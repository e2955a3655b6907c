#include "survey/ogr/Contours.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "files/ogr/GdalData.h"

namespace vormelin::survey::ogr {

namespace {

std::string gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : "GDAL gives no reason";
}

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const noexcept { GDALClose(dataset); }
};
using DatasetHandle = std::unique_ptr<GDALDataset, DatasetCloser>;

// A vertex to the millimetre, as the plane files write coordinates: what is
// finer comes of the last bits of the heights, which differ from one
// system's mathematical library to another's.
PlanePoint toMillimetre(PlanePoint p)
{
    return {std::round(p.northing * 1000) / 1000, std::round(p.easting * 1000) / 1000};
}

}  // namespace

Result<std::vector<ContourLine>, std::string> traceContours(const PlaneGrid& grid, const std::vector<double>& heights,
                                                            const ContourOptions& options)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        vormelin::ogr::useInstalledGdalData();
        GDALAllRegister();
    });
    if (heights.size() != static_cast<std::size_t>(grid.nodeCount()))
        return fail(std::string("the heights do not fit the grid"));
    if (grid.rows < 2 || grid.columns < 2)
        return fail(std::string("contours need a grid of at least two rows and two columns; take a smaller spacing"));
    if (!(options.interval > 0))
        return fail(std::string("the contour interval must be a positive number of metres"));
    CPLErrorReset();
    GDALDriver* raster = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* vector = GetGDALDriverManager()->GetDriverByName("Memory");
    if (!vector)
        vector = raster;
    if (!raster || !vector)
        return fail(std::string("this GDAL has no in-memory driver"));
    DatasetHandle grid2(raster->Create("", grid.columns, grid.rows, 1, GDT_Float64, nullptr));
    if (!grid2)
        return fail("cannot lay the grid as a raster: " + gdalReason());
    // North up: the raster's first line is the grid's northern row.
    const double s = grid.spacing;
    const PlanePoint northWest = grid.node(grid.rows - 1, 0);
    double transform[6] = {northWest.easting - s / 2, s, 0, northWest.northing + s / 2, 0, -s};
    grid2->SetGeoTransform(transform);
    GDALRasterBand* band = grid2->GetRasterBand(1);
    for (int i = 0; i < grid.rows; ++i) {
        const double* row = heights.data() + static_cast<std::size_t>(grid.rows - 1 - i) * grid.columns;
        if (band->RasterIO(GF_Write, 0, i, grid.columns, 1, const_cast<double*>(row), grid.columns, 1, GDT_Float64, 0,
                           0, nullptr)
            != CE_None)
            return fail("cannot lay the grid as a raster: " + gdalReason());
    }
    DatasetHandle lines(vector->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    if (!lines)
        return fail("cannot hold the contours: " + gdalReason());
    OGRLayer* layer = lines->CreateLayer("contours", nullptr, wkbLineString, nullptr);
    OGRFieldDefn id("ID", OFTInteger);
    OGRFieldDefn elevation("ELEV", OFTReal);
    if (!layer || layer->CreateField(&id) != OGRERR_NONE || layer->CreateField(&elevation) != OGRERR_NONE)
        return fail("cannot hold the contours: " + gdalReason());
    CPLStringList contourOptions;
    char interval[64];
    std::snprintf(interval, sizeof interval, "%.17g", options.interval);
    contourOptions.SetNameValue("LEVEL_INTERVAL", interval);
    contourOptions.SetNameValue("LEVEL_BASE", "0");
    contourOptions.SetNameValue("ID_FIELD", "0");
    contourOptions.SetNameValue("ELEV_FIELD", "1");
    if (GDALContourGenerateEx(band, layer, contourOptions.List(), nullptr, nullptr) != CE_None)
        return fail("GDAL's contour generator failed: " + gdalReason());

    std::vector<ContourLine> contours;
    layer->ResetReading();
    for (auto& feature : *layer) {
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbLineString)
            continue;
        const OGRLineString& line = *geometry->toLineString();
        ContourLine contour;
        contour.level = feature->GetFieldAsDouble(1);
        const double k = std::round(contour.level / options.interval);
        contour.index = options.indexEvery > 0 && std::fmod(std::fabs(k), options.indexEvery) == 0;
        for (int v = 0; v < line.getNumPoints(); ++v)
            contour.vertices.push_back(toMillimetre({line.getY(v), line.getX(v)}));
        contours.push_back(std::move(contour));
    }
    return contours;
}

std::vector<ContourLine> clipContours(const std::vector<ContourLine>& contours, const Boundary& boundary)
{
    std::vector<ContourLine> clipped;
    for (const ContourLine& contour : contours)
        for (std::vector<PlanePoint>& piece : boundary.clip(contour.vertices)) {
            for (PlanePoint& vertex : piece)
                vertex = toMillimetre(vertex);
            clipped.push_back({contour.level, contour.index, std::move(piece)});
        }
    return clipped;
}

}  // namespace vormelin::survey::ogr
