// Where the viewer and vormelin-cli take their terrain from: one DEM file
// (DemSource), or the world mosaic of 1-degree tiles (earth/world). A source
// is shared by threads and never read directly: each thread reads it through
// a TerrainReader of its own, since GDAL datasets are for one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/HeightSystem.h"
#include "base/Result.h"
#include "earth/dem/ViewGeometry.h"

namespace vormelin::dem {

// Data that cannot be opened or read; what() says which and why.
class DemError : public std::runtime_error {
public:
    enum class Kind {
        readFailed,      // the data could not be read there
        cannotOpen,      // no such file, or GDAL does not read it
        notAFile,        // a FIFO, a socket or a device, refused before GDAL waits on it
        notElevations,   // no raster band, or complex numbers
        notPlaced,       // no coordinate reference system or georeferencing
        noTransformation,  // PROJ has no way from WGS 84 to the DEM's system
    };
    explicit DemError(const std::string& message, Kind kind = Kind::readFailed)
        : std::runtime_error(message), kind_(kind)
    {
    }
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

struct DemSample {
    enum class Kind { terrain, outside, noData };
    Kind kind = Kind::outside;
    double altitude = 0;  // metres, when kind is terrain

    bool hasTerrain() const noexcept { return kind == Kind::terrain; }
};

// A part of a picture whose data could not be read: a world terrain tile
// that could not be fetched. Its pixels stay NaN; the rest is read.
struct UnreadPart {
    enum class Kind {
        missing,  // the server has no such file (HTTP 404, 410), though the source lists it
        refused,  // the server refuses it (HTTP 401, 403, …), or sends it on where it is not followed
        network,  // no answer, or one cut short
        timeout,  // no whole answer within the time a fetch may take
        failing,  // the server is busy, failing, or answers what was not asked for
        other,    // anything else: the cache, the tile's own contents
    };
    Kind kind = Kind::other;
    std::string name;     // the tile's
    std::string message;  // the whole reason, naming the tile's address
    int left = 0;         // its pixels: columns left … right − 1, rows top … bottom − 1
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Elevations of a view at screen resolution: row 0 is the north edge, NaN
// where there is no terrain (or, in a picture still being read, no data yet).
struct ViewRaster {
    int width = 0;
    int height = 0;
    std::vector<float> elevation;
    std::vector<UnreadPart> unread;  // the parts that could not be read, nearest the centre first

    ViewRaster() = default;
    ViewRaster(int w, int h)
        : width(w), height(h),
          elevation(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                    std::numeric_limits<float>::quiet_NaN())
    {
    }
    float at(int column, int row) const noexcept
    {
        return elevation[static_cast<std::size_t>(row) * static_cast<std::size_t>(width)
                         + static_cast<std::size_t>(column)];
    }
};

// Called while a picture is read, with what has been read so far; returns
// false when the picture is no longer wanted (the view moved on), and the
// reading stops.
using ViewReadProgress = std::function<bool(const ViewRaster& soFar)>;

// The ground size of a pixel: degrees for a DEM in geographic coordinates,
// metres otherwise.
struct PixelSize {
    double across = 0;
    double down = 0;
    bool degrees = false;

    // The larger of the two sides in metres near a latitude.
    double metresAt(double latitude) const noexcept;
};

// Why a view's terrain could not be read, or a reader made.
struct TerrainReadError {
    enum class Kind {
        cannotOpen,  // the source could not be opened (again, for another thread)
        tooLarge,    // the view needs more data than one picture reads: zoom in
        readFailed,  // the data could not be read (a read error, a tile not fetched)
    };
    Kind kind = Kind::readFailed;
    std::string message;
};

class TerrainReader {
public:
    virtual ~TerrainReader() = default;
    // The elevation at a WGS 84 position, interpolated bilinearly between the
    // four pixel centres around it. Throws DemError when the data cannot be
    // read there.
    virtual DemSample sample(GeodeticPoint position) = 0;
    // The elevations under a view at width × height screen pixels; the error
    // says why the picture cannot be read (too much data, a read failure).
    // Of a source of parts (the world's tiles), a part that cannot be read
    // leaves only its own pixels unread (ViewRaster::unread).
    virtual Result<ViewRaster, TerrainReadError> readView(const ViewFrame& view, int width, int height,
                                                      const ViewReadProgress& progress = {}) = 0;
    // Positions sample() will be asked for next (a grid's rows, a batch of
    // queries): a reader whose data comes over a network fetches all they
    // need at once, many requests in flight, before returning. It never
    // fails: a sample that needs what could not be fetched says why. The
    // default does nothing.
    virtual void prefetch(std::span<const GeodeticPoint> /*positions*/) {}
    // Whether prefetch does anything: the positions need not be worked out
    // for a reader that reads local files.
    virtual bool fetchesAhead() const noexcept { return false; }
    // The box of WGS 84 positions sample() will be asked for, in rows from
    // the south (TerrainQuery::expectArea): a reader may read its data there
    // ahead, without waiting for it, and keep only that; positions outside
    // it are answered all the same. The default does nothing.
    virtual void readAhead(GeodeticPoint /*southWest*/, GeodeticPoint /*northEast*/) {}
};

class TerrainSource {
public:
    virtual ~TerrainSource() = default;
    // What the source was opened from: the DEM's path, the world's prefix.
    virtual const std::string& path() const noexcept = 0;
    // For a window title: "luxembourg-30s.tif".
    virtual std::string displayName() const = 0;
    // For messages: "the DEM luxembourg-30s.tif".
    virtual std::string describedAs() const = 0;
    // Remarks made on opening, such as which band of several is used.
    virtual std::vector<std::string> notes() const = 0;
    // Remarks on a view, such as the cells of the world terrain read from
    // its fallback there; none by default.
    virtual std::vector<std::string> viewNotes(const ViewFrame& /*view*/) const { return {}; }
    // The cells of a view that a source of parts reads from its fallback
    // source ("N40E044", from the south-west), and that source's address;
    // none by default.
    struct FallbackCells {
        std::string fallback;
        std::vector<std::string> cells;
    };
    virtual FallbackCells fallbackCells(const ViewFrame& /*view*/) const { return {}; }
    // The credit the data's licence asks for wherever it is shown; empty for
    // none.
    virtual std::string attribution() const { return {}; }
    // The system of the heights: the vertical datum the data declares, else
    // unknown.
    virtual HeightSystem heightSystem() const { return HeightSystem::unknown(); }
    // A view to show on opening, or nullopt to keep the current one.
    virtual std::optional<ViewFrame> wholeView() const = 0;
    // The ground size of the source's pixels near a position, when known
    // without reading data.
    virtual std::optional<PixelSize> pixelSize(GeodeticPoint near) const = 0;
    // A reader for the calling thread; the error says why none can be made.
    // Safe to call from any thread.
    virtual Result<std::unique_ptr<TerrainReader>, TerrainReadError> makeReader() = 0;
};

// The ground size in metres of pixels (a source's near latitude, when it
// knows them), when a grid whose nodes are spacing metres apart lies closer
// than that: the grid then samples values interpolated between the pixels.
// The viewer's grid note and sample's follow this one rule.
std::optional<double> pixelsWiderThanSpacing(const std::optional<PixelSize>& pixel, double latitude, double spacing);

// "no terrain at latitude 49.5, longitude 5.9: outside the DEM x.tif" and the
// like: the message of a position without terrain.
std::string noTerrainMessage(GeodeticPoint position, DemSample::Kind kind, const std::string& describedAs);

}  // namespace vormelin::dem
