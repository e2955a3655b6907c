// A digital elevation model read through GDAL: any raster GDAL opens (a
// GeoTIFF, an SRTM .hgt tile, an ASCII grid, a VRT mosaic, a /vsicurl/ path),
// in any coordinate reference system GDAL knows. Positions are WGS 84
// latitude and longitude; they are transformed to the DEM's own CRS.
//
// The DEM is read in its own blocks (or tiles of 256 × 256 pixels), each
// decoded once and kept in memory shared by every reader of the file
// (earth/dem/DemBlocks.h), so that many threads sample one DEM at once.
//
// Elevations are interpolated bilinearly between the four pixel centres
// around a position (a pixel is an area, its centre half a pixel in), clamped
// at the raster's edge within its extent. A position outside the extent, or
// whose interpolation gives weight to a NoData pixel, has no terrain.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "earth/dem/DemBlocks.h"
#include "earth/dem/TerrainSource.h"
#include "earth/dem/ViewGeometry.h"

namespace vormelin::dem {

// A position in a DEM's pixel space: (0, 0) is the raster's top-left corner,
// (width, height) its bottom-right one.
struct PixelPoint {
    double column = 0;
    double row = 0;
};

// A rectangle of screen pixels: columns left … right − 1, rows top … bottom − 1.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const noexcept { return right <= left || bottom <= top; }
};

class Dem final : public TerrainReader {
public:
    // Reads at most this many DEM pixels for one picture of a view.
    static constexpr std::int64_t kDefaultViewReadBudget = 32 * 1024 * 1024;

    // Opens the DEM; throws DemError when GDAL cannot read it, when it has no
    // coordinate reference system or no georeferencing, or when its first
    // band holds no numbers. A raster of several bands is read from band 1
    // (notes() says so). name, when given, stands for the path in messages.
    static std::unique_ptr<Dem> open(const std::string& path, const std::string& name = {});
    // A reader of the same DEM for another thread, sharing this one's
    // decoded blocks (each block is decoded once for all its readers) and
    // opening nothing until it reads a picture. Not to be called while this
    // reader is in use on another thread. Throws DemError where the DEM's
    // transformation cannot be made again.
    std::unique_ptr<Dem> another() const;
    // The decoded blocks this reader shares.
    const DemBlocks& blocks() const noexcept;
    ~Dem() override;
    Dem(const Dem&) = delete;
    Dem& operator=(const Dem&) = delete;

    const std::string& path() const noexcept;
    // The file name without its folders, for messages.
    std::string displayName() const;
    int rasterWidth() const noexcept;
    int rasterHeight() const noexcept;
    // Remarks made on opening, such as which band of several is used.
    const std::vector<std::string>& notes() const noexcept;
    // The vertical part of the DEM's coordinate reference system; unknown
    // when it declares none.
    const HeightSystem& heightSystem() const noexcept;
    // The size of one pixel on the ground.
    PixelSize pixelSize() const noexcept;

    // The elevation at a WGS 84 position. Throws DemError if the DEM cannot be
    // read there.
    DemSample sample(GeodeticPoint position) override;
    // Decodes the blocks under the box, from the south, on a thread of its
    // own (through a reader of its own), which this reader waits for when
    // it is destroyed; the samples that need a block being decoded wait for
    // it as they would for another reader's. Nothing where the blocks would
    // take more than half the shared blocks' budget, or the DEM is read
    // without blocks of its own. From then on every reader of the DEM keeps
    // of a block it decodes only the part under the box (a pixel wider): a
    // position of that block outside it has the whole block decoded again.
    void readAhead(GeodeticPoint southWest, GeodeticPoint northEast) override;
    // The elevation at a position in pixel space.
    DemSample samplePixel(double column, double row);
    // The position of a WGS 84 position in pixel space; nullopt if the
    // transformation has no answer there.
    std::optional<PixelPoint> pixelOf(GeodeticPoint position) const;

    // A view that shows the whole DEM, for opening it.
    ViewFrame wholeView() const;

    // The elevations under a view at width × height screen pixels, read from
    // the visible window of the DEM only, decimated (through the DEM's
    // overviews where it has them). If the window would need more than the
    // read budget of DEM pixels, nothing is read and the error says so.
    Result<ViewRaster, TerrainReadError> readView(const ViewFrame& view, int width, int height,
                                              const ViewReadProgress& progress = {}) override;
    // The same for the screen pixels of clip only, written into raster (whose
    // size is the screen's); the others are left as they are.
    Result<void, TerrainReadError> readViewInto(const ViewFrame& view, ViewRaster& raster, ScreenRect clip,
                                            std::int64_t budget = kDefaultViewReadBudget);

private:
    struct Impl;
    explicit Dem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One DEM file as a terrain source: the first reader is the DEM opened to
// check it, every further one opens the file again.
class DemSource final : public TerrainSource {
public:
    // Throws DemError as Dem::open does.
    static std::shared_ptr<DemSource> open(const std::string& path);

    const std::string& path() const noexcept override { return path_; }
    std::string displayName() const override { return name_; }
    std::string describedAs() const override { return "the DEM " + name_; }
    std::vector<std::string> notes() const override { return notes_; }
    std::optional<ViewFrame> wholeView() const override { return wholeView_; }
    std::optional<PixelSize> pixelSize(GeodeticPoint) const override { return pixelSize_; }
    HeightSystem heightSystem() const override { return heightSystem_; }
    Result<std::unique_ptr<TerrainReader>, TerrainReadError> makeReader() override;

private:
    DemSource() = default;
    std::string path_;
    std::string name_;
    std::vector<std::string> notes_;
    ViewFrame wholeView_;
    PixelSize pixelSize_;
    HeightSystem heightSystem_;
    std::unique_ptr<Dem> first_;
    std::unique_ptr<Dem> prototype_;  // what further readers are made from, never read
    std::mutex mutex_;
};

}  // namespace vormelin::dem
