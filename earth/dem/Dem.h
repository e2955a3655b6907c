// A digital elevation model read through GDAL: any raster GDAL opens (a
// GeoTIFF, an SRTM .hgt tile, an ASCII grid, a VRT mosaic, a /vsicurl/ path),
// in any coordinate reference system GDAL knows. Positions are WGS 84
// latitude and longitude; they are transformed to the DEM's own CRS.
//
// Elevations are interpolated bilinearly between the four pixel centres
// around a position (a pixel is an area, its centre half a pixel in), clamped
// at the raster's edge within its extent. A position outside the extent, or
// whose interpolation gives weight to a NoData pixel, has no terrain.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "earth/dem/ViewGeometry.h"

namespace vormelin::dem {

// A DEM that cannot be opened or read; what() says which file and why.
class DemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DemSample {
    enum class Kind { terrain, outside, noData };
    Kind kind = Kind::outside;
    double altitude = 0;  // metres, when kind is terrain

    bool hasTerrain() const noexcept { return kind == Kind::terrain; }
};

// Elevations of a view at screen resolution: row 0 is the north edge, NaN
// where there is no terrain. problem says why nothing was read, if so.
struct ViewRaster {
    int width = 0;
    int height = 0;
    std::vector<float> elevation;
    std::string problem;
};

class Dem {
public:
    // Reads at most this many DEM pixels for one picture of a view.
    static constexpr std::int64_t kDefaultViewReadBudget = 32 * 1024 * 1024;

    // Opens the DEM; throws DemError when GDAL cannot read it, when it has no
    // coordinate reference system or no georeferencing, or when its first
    // band holds no numbers. A raster of several bands is read from band 1
    // (notes() says so).
    static std::unique_ptr<Dem> open(const std::string& path);
    ~Dem();
    Dem(const Dem&) = delete;
    Dem& operator=(const Dem&) = delete;

    const std::string& path() const noexcept;
    // The file name without its folders, for messages.
    std::string displayName() const;
    int rasterWidth() const noexcept;
    int rasterHeight() const noexcept;
    // Remarks made on opening, such as which band of several is used.
    const std::vector<std::string>& notes() const noexcept;

    // The elevation at a WGS 84 position. Throws DemError if the DEM cannot be
    // read there.
    DemSample sample(GeodeticPoint position);
    // The elevation at a position in pixel space: (0, 0) is the raster's
    // top-left corner, (width, height) its bottom-right one.
    DemSample samplePixel(double column, double row);
    // The position of a WGS 84 position in pixel space; false if the
    // transformation has no answer there.
    bool pixelOf(GeodeticPoint position, double& column, double& row) const;

    // A view that shows the whole DEM, for opening it.
    ViewFrame wholeView() const;

    // The elevations under a view at width × height screen pixels, read from
    // the visible window of the DEM only, decimated (through the DEM's
    // overviews where it has them). If the window would need more than
    // budget DEM pixels, nothing is read and problem says so.
    ViewRaster readView(const ViewFrame& view, int width, int height,
                        std::int64_t budget = kDefaultViewReadBudget);

private:
    struct Impl;
    explicit Dem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vormelin::dem
