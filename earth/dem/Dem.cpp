#include "earth/dem/Dem.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "earth/dem/DemBlocks.h"
#include "earth/dem/GdalSetup.h"
#include "table/CellText.h"

namespace vormelin::dem {
namespace {

// A DEM whose own blocks are larger than this (a GeoTIFF of one strip) is
// read in tiles of kTileSize × kTileSize pixels instead.
constexpr std::int64_t kMostBlockPixels = std::int64_t{2048} * 2048;
constexpr int kTileSize = 256;
// Blocks a reader keeps at hand without asking the shared cache.
constexpr std::size_t kBlocksAtHand = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps GDAL from printing its errors on stderr while we turn them into
// messages of our own.
class QuietGdalErrors {
public:
    QuietGdalErrors()
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdalErrors() { CPLPopErrorHandler(); }
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;

    static std::string lastMessage(const char* fallback)
    {
        const char* message = CPLGetLastErrorMsg();
        return message && *message ? std::string(message) : std::string(fallback);
    }
};

struct TransformDeleter {
    void operator()(OGRCoordinateTransformation* transformation) const noexcept
    {
        OGRCoordinateTransformation::DestroyCT(transformation);
    }
};
using TransformPtr = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

// Metres per unit of a band's unit type, or 1 for metres and unknown units.
double metresPerUnit(const std::string& unit, bool& known)
{
    std::string lower;
    for (const char c : unit)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    known = true;
    if (lower.empty() || lower == "m" || lower == "metre" || lower == "meter" || lower == "metres"
        || lower == "meters")
        return 1;
    if (lower == "ft" || lower == "foot" || lower == "feet" || lower == "international foot")
        return 0.3048;
    if (lower == "us survey foot" || lower == "ftus" || lower == "us-ft")
        return 1200.0 / 3937.0;
    known = false;
    return 1;
}

}  // namespace

// What every reader of one DEM shares: its decoded blocks, and the dataset
// that decodes them for the readers made for other threads. A block is
// decoded on the thread of the reader that first needs it: by the reader
// opened with Dem::open through its own dataset, by the others through the
// shared one, one at a time (a dataset holds a block's compressed bytes
// while it decodes, and a block takes some 30 ms, against the seconds its
// nodes take); a reader made for another thread opens none of its own
// unless it reads a picture.
struct DemShared {
    static constexpr int kMostDecoders = 1;

    std::string path;
    std::string name;
    DemBlocks blocks;
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<GDALDatasetUniquePtr> idle;
    int opened = 0;
    // The pixels a run reads, from the box it said it would read
    // (readAhead): of a block decoded while it is set, only the part inside
    // it is kept, and a position of the block outside it decodes the whole
    // block again. First and last column and row.
    struct Window {
        int column0 = 0, row0 = 0, column1 = -1, row1 = -1;
    };
    std::optional<Window> window;  // under mutex

    void keepOnly(const Window& part)
    {
        const std::lock_guard lock(mutex);
        window = part;
    }

    // The part of the block (its whole extent on entry) to keep.
    void narrowToWindow(DemBlock& block)
    {
        std::optional<Window> part;
        {
            const std::lock_guard lock(mutex);
            part = window;
        }
        if (!part)
            return;
        const int column0 = std::max(block.column0, part->column0);
        const int row0 = std::max(block.row0, part->row0);
        const int column1 = std::min(block.column0 + block.width - 1, part->column1);
        const int row1 = std::min(block.row0 + block.height - 1, part->row1);
        if (column0 > column1 || row0 > row1)
            return;  // asked for outside the window: the whole block
        block.column0 = column0;
        block.row0 = row0;
        block.width = column1 - column0 + 1;
        block.height = row1 - row0 + 1;
    }

    GDALDatasetUniquePtr take()
    {
        std::unique_lock lock(mutex);
        returned.wait(lock, [&] { return !idle.empty() || opened < kMostDecoders; });
        if (!idle.empty()) {
            GDALDatasetUniquePtr dataset = std::move(idle.back());
            idle.pop_back();
            return dataset;
        }
        ++opened;
        lock.unlock();
        QuietGdalErrors quiet;
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!dataset || dataset->GetRasterCount() < 1) {
            lock.lock();
            --opened;
            returned.notify_one();
            throw DemError("cannot read the DEM " + name + ": " + QuietGdalErrors::lastMessage("it cannot be opened again"));
        }
        return dataset;
    }

    void give(GDALDatasetUniquePtr dataset)
    {
        {
            const std::lock_guard lock(mutex);
            idle.push_back(std::move(dataset));
        }
        returned.notify_one();
    }
};

// A dataset of the shared ones while a block is decoded.
class Decoder {
public:
    explicit Decoder(DemShared& shared) : shared_(shared), dataset_(shared.take()) {}
    ~Decoder() { shared_.give(std::move(dataset_)); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    GDALRasterBand& band() const { return *dataset_->GetRasterBand(1); }

private:
    DemShared& shared_;
    GDALDatasetUniquePtr dataset_;
};

struct Dem::Impl {
    std::string path;
    std::string displayName;  // for messages; the file name when empty
    GDALDatasetUniquePtr dataset;
    GDALRasterBand* band = nullptr;
    int width = 0;
    int height = 0;
    double geoTransform[6]{};
    double inverseTransform[6]{};
    bool hasNoData = false;
    double noData = 0;
    double scale = 1;   // metres per raw unit, the unit conversion included
    double offset = 0;  // metres
    OGRSpatialReference wgs84;
    OGRSpatialReference demCrs;
    TransformPtr toDem;    // null when the DEM is in WGS 84 geographic itself
    TransformPtr fromDem;  // likewise
    std::vector<std::string> notes;
    PixelSize pixelSize;
    HeightSystem heightSystem;

    // The DEM read in blocks: its own (nativeBlocks) or tiles, decoded once
    // and shared with the other readers of the DEM.
    std::shared_ptr<DemShared> shared;
    int blockWidth = 0;
    int blockHeight = 0;
    int blocksAcross = 0;
    bool nativeBlocks = false;
    bool asFloats = false;  // every value is a float exactly, in metres as it stands
    struct AtHand {
        std::int64_t key = -1;
        std::shared_ptr<const DemBlock> block;
    };
    AtHand atHand[kBlocksAtHand];
    std::size_t nextAtHand = 0;
    // The thread that decodes a run's blocks ahead of it (readAhead).
    std::thread ahead;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        if (ahead.joinable())
            ahead.join();
    }

    std::string name() const
    {
        if (!displayName.empty())
            return displayName;
        const std::string file = std::filesystem::path(path).filename().string();
        return file.empty() ? path : file;
    }

    double rawToMetres(double raw) const
    {
        if (std::isnan(raw) || (hasNoData && raw == noData))
            return kNaN;
        return raw * scale + offset;
    }

    // The block, or with inWindow the part of it in the run's window.
    DemBlock decodeBlock(int blockColumn, int blockRow, bool inWindow)
    {
        DemBlock block;
        const int blockColumn0 = blockColumn * blockWidth;
        const int blockRow0 = blockRow * blockHeight;
        block.column0 = blockColumn0;
        block.row0 = blockRow0;
        block.width = std::min(blockWidth, width - blockColumn0);
        block.height = std::min(blockHeight, height - blockRow0);
        if (inWindow)
            shared->narrowToWindow(block);
        const std::size_t count = static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height);
        const GDALDataType type = asFloats ? GDT_Float32 : GDT_Float64;
        void* values;
        if (asFloats) {
            block.floats.resize(count);
            values = block.floats.data();
        } else {
            block.doubles.resize(count);
            values = block.doubles.data();
        }
        // A reader with a dataset of its own decodes through it (a DEM read
        // on one thread opens nothing more); the others take one of the
        // shared decoders.
        std::optional<Decoder> decoder;
        if (!band)
            decoder.emplace(*shared);
        GDALRasterBand& from = band ? *band : decoder->band();
        QuietGdalErrors quiet;
        bool read;
        if (nativeBlocks) {
            // The block as the file holds it, past GDAL's own block cache: a
            // whole block of Float32 kept whole goes straight into its place;
            // any other is decoded into pages of its own, given back at once,
            // and its part converted row by row.
            const GDALDataType native = from.GetRasterDataType();
            const int size = GDALGetDataTypeSizeBytes(native);
            if (native == type && block.width == blockWidth && block.height == blockHeight) {
                read = from.ReadBlock(blockColumn, blockRow, values) == CE_None;
            } else {
                const std::size_t rawBytes = static_cast<std::size_t>(blockWidth) * blockHeight * size;
                const SystemPages raw = systemPages(rawBytes);
                if (!raw)
                    throw std::bad_alloc();
                read = from.ReadBlock(blockColumn, blockRow, raw.get()) == CE_None;
                const int outSize = GDALGetDataTypeSizeBytes(type);
                for (int r = 0; read && r < block.height; ++r)
                    GDALCopyWords(raw.get()
                                      + (static_cast<std::size_t>(block.row0 - blockRow0 + r) * blockWidth
                                         + static_cast<std::size_t>(block.column0 - blockColumn0))
                                          * size,
                                  native, size,
                                  static_cast<unsigned char*>(values)
                                      + static_cast<std::size_t>(r) * block.width * outSize,
                                  type, outSize, block.width);
            }
        } else {
            read = from.RasterIO(GF_Read, block.column0, block.row0, block.width, block.height, values, block.width,
                                 block.height, type, 0, 0, nullptr)
                == CE_None;
        }
        if (!read)
            throw DemError("cannot read the DEM " + name() + ": " + QuietGdalErrors::lastMessage("read error"));
        if (asFloats) {
            for (float& value : block.floats)
                if (std::isnan(value) || (hasNoData && static_cast<double>(value) == noData))
                    value = std::numeric_limits<float>::quiet_NaN();
        } else {
            for (double& value : block.doubles)
                value = rawToMetres(value);
        }
        return block;
    }

    // The block that holds a pixel, at hand or from the shared cache.
    const DemBlock& blockOf(int column, int row)
    {
        const int blockColumn = column / blockWidth;
        const int blockRow = row / blockHeight;
        const std::int64_t key = std::int64_t{blockRow} * blocksAcross + blockColumn;
        for (const AtHand& hand : atHand)
            if (hand.block && (hand.key == key || hand.key == ~key) && hand.block->holds(column, row))
                return *hand.block;
        AtHand& hand = atHand[nextAtHand];
        nextAtHand = (nextAtHand + 1) % kBlocksAtHand;
        hand.block = shared->blocks.get(key, [&] { return decodeBlock(blockColumn, blockRow, true); });
        hand.key = key;
        if (!hand.block->holds(column, row)) {
            // Kept in part, for the window of a run: the whole block, kept
            // under a key of its own.
            hand.block = shared->blocks.get(~key, [&] { return decodeBlock(blockColumn, blockRow, false); });
            hand.key = ~key;
        }
        return *hand.block;
    }

    double pixel(int column, int row) { return blockOf(column, row).at(column, row); }

    // The reader's own dataset, for pictures: opened on the first one by a
    // reader made by another().
    bool ownDataset(std::string& reason)
    {
        if (band)
            return true;
        QuietGdalErrors quiet;
        dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!dataset || dataset->GetRasterCount() < 1) {
            dataset.reset();
            reason = "cannot read the DEM " + name() + ": " + QuietGdalErrors::lastMessage("it cannot be opened again");
            return false;
        }
        band = dataset->GetRasterBand(1);
        return true;
    }

    // WGS 84 (longitude, latitude) to the DEM's CRS, in place.
    bool toDemCrs(double& x, double& y) const
    {
        if (!toDem)
            return std::isfinite(x) && std::isfinite(y);
        return toDem->Transform(1, &x, &y) && std::isfinite(x) && std::isfinite(y);
    }

    void crsToPixel(double x, double y, double& column, double& row) const
    {
        column = inverseTransform[0] + inverseTransform[1] * x + inverseTransform[2] * y;
        row = inverseTransform[3] + inverseTransform[4] * x + inverseTransform[5] * y;
    }
};

namespace {

// What path names when it is something GDAL must not be handed: a FIFO,
// a socket or a device, whose opening waits for a writer (for ever, for a
// FIFO nobody writes to) or reads a stream that never ends. Files and
// folders (some formats are folders) go to GDAL, as does anything that is
// not on the file system at all (/vsicurl/…, a connection string).
std::optional<std::string> notAFile(const std::string& path)
{
    std::error_code failed;
    switch (std::filesystem::status(std::filesystem::path(path), failed).type()) {
    case std::filesystem::file_type::fifo: return "a FIFO (named pipe)";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    default: return std::nullopt;
    }
}

// While it lives, GeoTIFFs report the vertical part of their coordinate
// reference system (GDAL leaves it out by default), on this thread.
class CompoundGeoTiffs {
public:
    CompoundGeoTiffs()
    {
        const char* before = CPLGetThreadLocalConfigOption("GTIFF_REPORT_COMPD_CS", nullptr);
        if (before)
            before_ = before;
        CPLSetThreadLocalConfigOption("GTIFF_REPORT_COMPD_CS", "YES");
    }
    ~CompoundGeoTiffs()
    {
        CPLSetThreadLocalConfigOption("GTIFF_REPORT_COMPD_CS", before_ ? before_->c_str() : nullptr);
    }
    CompoundGeoTiffs(const CompoundGeoTiffs&) = delete;
    CompoundGeoTiffs& operator=(const CompoundGeoTiffs&) = delete;

private:
    std::optional<std::string> before_;
};

// The vertical part of a coordinate reference system: its name and EPSG
// code as OSR gives them; unknown for a system without one.
HeightSystem verticalPartOf(const OGRSpatialReference& crs)
{
    if (!crs.IsCompound() && !crs.IsVertical())
        return HeightSystem::unknown();
    HeightSystem heights;
    if (const char* name = crs.GetAttrValue("VERT_CS"))
        heights.name = name;
    const char* authority = crs.GetAuthorityName("VERT_CS");
    const char* code = crs.GetAuthorityCode("VERT_CS");
    if (authority && code && EQUAL(authority, "EPSG"))
        heights.epsg = std::atoi(code);
    return heights;
}

}  // namespace

Dem::Dem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Dem::~Dem() = default;

std::unique_ptr<Dem> Dem::open(const std::string& path, const std::string& displayName)
{
    registerGdalGeoTiff();
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->displayName = displayName;
    const std::string name = impl->name();
    const std::string& shown = displayName.empty() ? path : displayName;
    if (const std::optional<std::string> kind = notAFile(path))
        throw DemError("cannot open the DEM " + shown + ": it is " + *kind + ", not a file; give the path of a raster file",
                       DemError::Kind::notAFile);
    // The vertical part is read when the GeoTIFF's system is first asked for.
    CompoundGeoTiffs compound;
    {
        QuietGdalErrors quiet;
        impl->dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        if (!impl->dataset && !everyGdalDriverRegistered()) {
            // Not a GeoTIFF (or not there): every other driver tries it.
            registerGdal();
            impl->dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        }
        if (!impl->dataset) {
            // GDAL says "not recognised" of a file that is not there at all.
            std::error_code missing;
            if (path.rfind("/vsi", 0) != 0 && !std::filesystem::exists(std::filesystem::path(path), missing))
                throw DemError("cannot open the DEM " + shown + ": "
                               + (missing ? missing.message() : std::string("there is no such file"))
                               + "; check its name and folder",
                               DemError::Kind::cannotOpen);
            throw DemError("cannot open the DEM " + shown + ": "
                           + QuietGdalErrors::lastMessage("GDAL does not recognise it as a raster"),
                           DemError::Kind::cannotOpen);
        }
    }
    GDALDataset& dataset = *impl->dataset;
    const int bands = dataset.GetRasterCount();
    if (bands < 1)
        throw DemError("the DEM " + shown + " has no raster band to read elevations from",
                       DemError::Kind::notElevations);
    if (bands > 1)
        impl->notes.push_back(name + " has " + wholeNumberText(bands)
                              + " bands; the elevations are read from band 1");
    impl->band = dataset.GetRasterBand(1);
    if (GDALDataTypeIsComplex(impl->band->GetRasterDataType()))
        throw DemError("the DEM " + shown + " holds complex numbers, not elevations", DemError::Kind::notElevations);
    impl->width = dataset.GetRasterXSize();
    impl->height = dataset.GetRasterYSize();
    impl->shared = std::make_shared<DemShared>();
    impl->shared->path = path;
    impl->shared->name = name;
    impl->band->GetBlockSize(&impl->blockWidth, &impl->blockHeight);
    impl->nativeBlocks = impl->blockWidth > 0 && impl->blockHeight > 0
        && std::int64_t{impl->blockWidth} * impl->blockHeight <= kMostBlockPixels;
    if (!impl->nativeBlocks) {
        impl->blockWidth = kTileSize;
        impl->blockHeight = kTileSize;
    }
    impl->blocksAcross = (impl->width + impl->blockWidth - 1) / impl->blockWidth;

    const OGRSpatialReference* crs = dataset.GetSpatialRef();
    if (!crs || crs->IsEmpty())
        throw DemError("the DEM " + shown
                       + " has no coordinate reference system, so its pixels cannot be placed on the ground; "
                         "assign one, for example with gdal_translate -a_srs EPSG:4326, or a .prj file beside it",
                       DemError::Kind::notPlaced);
    if (dataset.GetGeoTransform(impl->geoTransform) != CE_None
        || !GDALInvGeoTransform(impl->geoTransform, impl->inverseTransform))
        throw DemError("the DEM " + shown
                       + " has no usable georeferencing (geotransform), so its pixels cannot be placed on the ground",
                       DemError::Kind::notPlaced);

    // Positions are placed by the horizontal part; the vertical one says
    // which heights the DEM holds.
    impl->heightSystem = verticalPartOf(*crs);
    impl->demCrs = *crs;
    if (impl->demCrs.IsCompound())
        impl->demCrs.StripVertical();
    impl->demCrs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    impl->wgs84.SetWellKnownGeogCS("WGS84");
    // Longitude first, latitude second, whatever the CRS's own axis order.
    impl->wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A DEM on WGS 84 (also with a vertical system, as the Copernicus DEM's
    // EGM2008 heights) is read in its pixel grid without a transformation.
    OGRSpatialReference horizontal(impl->demCrs);
    if (horizontal.IsCompound())
        horizontal.StripVertical();
    if (!impl->demCrs.IsSame(&impl->wgs84) && !(horizontal.IsGeographic() && horizontal.IsSame(&impl->wgs84))) {
        QuietGdalErrors quiet;
        impl->toDem.reset(OGRCreateCoordinateTransformation(&impl->wgs84, &impl->demCrs));
        impl->fromDem.reset(OGRCreateCoordinateTransformation(&impl->demCrs, &impl->wgs84));
        if (!impl->toDem || !impl->fromDem)
            throw DemError("cannot transform WGS 84 positions to the coordinate reference system of the DEM " + shown
                           + ": " + QuietGdalErrors::lastMessage("PROJ knows no transformation"),
                           DemError::Kind::noTransformation);
    }

    int hasNoData = 0;
    impl->noData = impl->band->GetNoDataValue(&hasNoData);
    impl->hasNoData = hasNoData != 0;
    bool unitKnown = true;
    const std::string unit = impl->band->GetUnitType() ? impl->band->GetUnitType() : "";
    const double metres = metresPerUnit(unit, unitKnown);
    if (!unitKnown)
        impl->notes.push_back(name + " gives its elevations in \"" + unit + "\"; they are taken as metres");
    else if (metres != 1)
        impl->notes.push_back(name + " gives its elevations in feet; they are converted to metres");
    int hasScale = 0;
    int hasOffset = 0;
    const double scale = impl->band->GetScale(&hasScale);
    const double offset = impl->band->GetOffset(&hasOffset);
    impl->scale = (hasScale ? scale : 1) * metres;
    impl->offset = (hasOffset ? offset : 0) * metres;
    switch (impl->band->GetRasterDataType()) {
    case GDT_Byte:
    case GDT_UInt16:
    case GDT_Int16:
    case GDT_Float32: impl->asFloats = impl->scale == 1 && impl->offset == 0; break;
    default: impl->asFloats = false;
    }

    const double* t = impl->geoTransform;
    impl->pixelSize.across = std::hypot(t[1], t[4]);
    impl->pixelSize.down = std::hypot(t[2], t[5]);
    impl->pixelSize.degrees = impl->demCrs.IsGeographic() != 0;
    if (!impl->pixelSize.degrees) {
        const double linearUnit = impl->demCrs.GetLinearUnits();
        if (linearUnit > 0) {
            impl->pixelSize.across *= linearUnit;
            impl->pixelSize.down *= linearUnit;
        }
    }
    return std::unique_ptr<Dem>(new Dem(std::move(impl)));
}

const std::string& Dem::path() const noexcept { return impl_->path; }
std::string Dem::displayName() const { return impl_->name(); }
int Dem::rasterWidth() const noexcept { return impl_->width; }
int Dem::rasterHeight() const noexcept { return impl_->height; }
const std::vector<std::string>& Dem::notes() const noexcept { return impl_->notes; }
const HeightSystem& Dem::heightSystem() const noexcept { return impl_->heightSystem; }
PixelSize Dem::pixelSize() const noexcept { return impl_->pixelSize; }

std::optional<PixelPoint> Dem::pixelOf(GeodeticPoint position) const
{
    double x = position.longitude;
    double y = position.latitude;
    if (!impl_->toDemCrs(x, y))
        return std::nullopt;
    PixelPoint pixel;
    impl_->crsToPixel(x, y, pixel.column, pixel.row);
    return pixel;
}

DemSample Dem::sample(GeodeticPoint position)
{
    const std::optional<PixelPoint> pixel = pixelOf(position);
    if (!pixel)
        return {DemSample::Kind::outside, 0};
    return samplePixel(pixel->column, pixel->row);
}

void Dem::readAhead(GeodeticPoint southWest, GeodeticPoint northEast)
{
    Impl& d = *impl_;
    if (!d.shared || d.blockWidth <= 0 || d.blockHeight <= 0)
        return;
    // The pixel window of the box's corners, a pixel wider on each side.
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (const GeodeticPoint corner : {southWest, northEast, GeodeticPoint{southWest.latitude, northEast.longitude},
                                       GeodeticPoint{northEast.latitude, southWest.longitude}}) {
        const std::optional<PixelPoint> pixel = pixelOf(corner);
        if (!pixel)
            return;
        left = std::min(left, pixel->column);
        right = std::max(right, pixel->column);
        top = std::min(top, pixel->row);
        bottom = std::max(bottom, pixel->row);
    }
    const int c0 = std::clamp(static_cast<int>(std::floor(left)) - 1, 0, d.width - 1);
    const int c1 = std::clamp(static_cast<int>(std::ceil(right)) + 1, 0, d.width - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor(top)) - 1, 0, d.height - 1);
    const int r1 = std::clamp(static_cast<int>(std::ceil(bottom)) + 1, 0, d.height - 1);
    if (!(left <= right) || !(top <= bottom) || right < 0 || left > d.width || bottom < 0 || top > d.height)
        return;
    // Of the blocks decoded from now on only what lies in the window is kept.
    d.shared->keepOnly({c0, r0, c1, r1});
    if (d.ahead.joinable())
        return;  // the blocks of an earlier run are read ahead already
    // A pixel of each block in the window, the southern block row first
    // where rows run south (a north-up raster), as the run asks for them.
    std::vector<std::pair<int, int>> firstPixels;
    const bool southDown = d.geoTransform[5] < 0;
    for (int k = 0, rows = r1 / d.blockHeight - r0 / d.blockHeight; k <= rows; ++k) {
        const int blockRow = southDown ? r1 / d.blockHeight - k : r0 / d.blockHeight + k;
        for (int blockColumn = c0 / d.blockWidth; blockColumn <= c1 / d.blockWidth; ++blockColumn)
            firstPixels.emplace_back(std::max(blockColumn * d.blockWidth, c0), std::max(blockRow * d.blockHeight, r0));
    }
    const double bytes = double(c1 - c0 + 1) * double(r1 - r0 + 1) * (d.asFloats ? 4 : 8);
    if (firstPixels.size() < 2 || bytes > double(d.shared->blocks.budget()) / 2)
        return;
    std::unique_ptr<Dem> reader;
    try {
        reader = another();
        d.ahead = std::thread([reader = std::move(reader), firstPixels = std::move(firstPixels)]() mutable {
            for (const auto& [column, row] : firstPixels) {
                try {
                    (void)reader->impl_->blockOf(column, row);
                } catch (...) {
                    return;  // a sample that needs the block says why it cannot be read
                }
            }
            reader.reset();  // its blocks at hand with it
        });
    } catch (...) {
        // Without a reader or a thread the run decodes its blocks as it goes.
    }
}

DemSample Dem::samplePixel(double column, double row)
{
    Impl& d = *impl_;
    if (!(column >= 0 && column <= d.width && row >= 0 && row <= d.height))
        return {DemSample::Kind::outside, 0};
    // Pixel centres lie half a pixel in; the four around the position, clamped
    // to the raster at its edge.
    const double u = column - 0.5;
    const double v = row - 0.5;
    const double u0 = std::floor(u);
    const double v0 = std::floor(v);
    // A position on a pixel centre's row or column, up to the rounding of the
    // transformations that brought it here, lies on it.
    constexpr double kOnCentre = 1e-9;
    auto snap = [](double t) { return t < kOnCentre ? 0.0 : t > 1 - kOnCentre ? 1.0 : t; };
    const double tu = snap(u - u0);
    const double tv = snap(v - v0);
    const int c0 = std::clamp(static_cast<int>(u0), 0, d.width - 1);
    const int c1 = std::clamp(static_cast<int>(u0) + 1, 0, d.width - 1);
    const int r0 = std::clamp(static_cast<int>(v0), 0, d.height - 1);
    const int r1 = std::clamp(static_cast<int>(v0) + 1, 0, d.height - 1);

    // A pixel of weight 0 (the position on a pixel centre's row or column) is
    // not touched, so a pixel centre next to NoData still has its own value.
    const double weights[4] = {(1 - tu) * (1 - tv), tu * (1 - tv), (1 - tu) * tv, tu * tv};
    const int columns[4] = {c0, c1, c0, c1};
    const int rows[4] = {r0, r0, r1, r1};
    // The four pixels lie in one block but where they straddle a block's
    // edge.
    const DemBlock& block = d.blockOf(c0, r0);
    const bool oneBlock = c1 < block.column0 + block.width && r1 < block.row0 + block.height;
    double altitude = 0;
    for (int k = 0; k < 4; ++k) {
        if (weights[k] == 0)
            continue;
        const double value = oneBlock ? block.at(columns[k], rows[k]) : d.pixel(columns[k], rows[k]);
        if (std::isnan(value))
            return {DemSample::Kind::noData, 0};
        altitude += weights[k] * value;
    }
    return {DemSample::Kind::terrain, altitude};
}

ViewFrame Dem::wholeView() const
{
    const Impl& d = *impl_;
    double south = 90, north = -90, west = 180, east = -180;
    constexpr int kSteps = 20;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            if (i != 0 && i != kSteps && j != 0 && j != kSteps)
                continue;
            const double column = d.width * j / double{kSteps};
            const double row = d.height * i / double{kSteps};
            double x = d.geoTransform[0] + d.geoTransform[1] * column + d.geoTransform[2] * row;
            double y = d.geoTransform[3] + d.geoTransform[4] * column + d.geoTransform[5] * row;
            if (d.fromDem && !d.fromDem->Transform(1, &x, &y))
                continue;
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            west = std::min(west, x);
            east = std::max(east, x);
            south = std::min(south, y);
            north = std::max(north, y);
        }
    }
    if (west > east || south > north)
        return {0, 0, 10'000'000};
    south = std::max(south, -85.0);
    north = std::min(north, 85.0);
    ViewFrame view{(south + north) / 2, (west + east) / 2, 0};
    const double across = (east - west) * kRadiansPerDegree * primeVerticalRadius(view.latitude)
        * std::cos(view.latitude * kRadiansPerDegree);
    const double down = (north - south) * kRadiansPerDegree * meridianRadius(view.latitude);
    view.width = std::clamp(std::max(across, down / 0.75), 1.0, 10'000'000.0);
    return view;
}

Result<ViewRaster, TerrainReadError> Dem::readView(const ViewFrame& view, int width, int height,
                                              const ViewReadProgress& /*progress*/)
{
    ViewRaster raster(std::max(width, 1), std::max(height, 1));
    Result<void, TerrainReadError> read = readViewInto(view, raster, {0, 0, raster.width, raster.height});
    if (!read)
        return fail(std::move(read).error());
    return raster;
}

Result<void, TerrainReadError> Dem::readViewInto(const ViewFrame& view, ViewRaster& raster, ScreenRect clip,
                                            std::int64_t budget)
{
    Impl& d = *impl_;
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, raster.width);
    clip.bottom = std::min(clip.bottom, raster.height);
    if (clip.empty())
        return {};

    // Where the screen pixel centres fall in the DEM's pixel space, computed
    // exactly on a coarse lattice and interpolated between.
    constexpr int kStep = 8;
    std::vector<int> latticeColumns, latticeRows;
    for (int c = clip.left; c < clip.right; c += kStep)
        latticeColumns.push_back(c);
    if (latticeColumns.back() != clip.right - 1)
        latticeColumns.push_back(clip.right - 1);
    for (int r = clip.top; r < clip.bottom; r += kStep)
        latticeRows.push_back(r);
    if (latticeRows.back() != clip.bottom - 1)
        latticeRows.push_back(clip.bottom - 1);
    const std::size_t across = latticeColumns.size();
    std::vector<double> nodeColumn(across * latticeRows.size()), nodeRow(nodeColumn.size());
    double minColumn = std::numeric_limits<double>::infinity(), maxColumn = -minColumn;
    double minRow = minColumn, maxRow = -minColumn;
    for (std::size_t a = 0; a < latticeRows.size(); ++a) {
        for (std::size_t b = 0; b < across; ++b) {
            const double x = 2 * (latticeColumns[b] + 0.5) / raster.width - 1;
            const double y = 1 - 2 * (latticeRows[a] + 0.5) / raster.height;
            const std::optional<PixelPoint> pixel = pixelOf(viewPosition(view, x, y));
            const double column = pixel ? pixel->column : kNaN;
            const double row = pixel ? pixel->row : kNaN;
            nodeColumn[a * across + b] = column;
            nodeRow[a * across + b] = row;
            if (std::isfinite(column) && std::isfinite(row)) {
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
    }
    if (!(minColumn <= maxColumn))
        return {};
    if (std::string reason; !d.ownDataset(reason))
        return fail(TerrainReadError{TerrainReadError::Kind::readFailed, reason});
    const int x0 = static_cast<int>(std::floor(std::max(0.0, minColumn - 1)));
    const int x1 = static_cast<int>(std::ceil(std::min(double(d.width), maxColumn + 1)));
    const int y0 = static_cast<int>(std::floor(std::max(0.0, minRow - 1)));
    const int y1 = static_cast<int>(std::ceil(std::min(double(d.height), maxRow + 1)));
    if (x1 <= x0 || y1 <= y0)
        return {};
    const int windowWidth = x1 - x0;
    const int windowHeight = y1 - y0;

    // DEM pixels per screen pixel, from the whole span of the clip.
    const int clipWidth = clip.right - clip.left;
    const int clipHeight = clip.bottom - clip.top;
    const double factor = std::max({1.0, (maxColumn - minColumn) / clipWidth, (maxRow - minRow) / clipHeight});
    const int bufferWidth = std::max(1, static_cast<int>(std::ceil(windowWidth / factor)));
    const int bufferHeight = std::max(1, static_cast<int>(std::ceil(windowHeight / factor)));

    // What GDAL would read: the window at the finest overview that is still
    // at least as fine as the buffer.
    double overviewFactor = 1;
    for (int k = 0; k < d.band->GetOverviewCount(); ++k) {
        GDALRasterBand* overview = d.band->GetOverview(k);
        if (!overview || overview->GetXSize() < 1)
            continue;
        const double f = double(d.width) / overview->GetXSize();
        if (f <= factor * 1.2)
            overviewFactor = std::max(overviewFactor, f);
    }
    const double wouldRead = double(windowWidth) * windowHeight / (overviewFactor * overviewFactor);
    if (wouldRead > double(budget))
        return fail(TerrainReadError{TerrainReadError::Kind::tooLarge,
                                 "this view covers " + wholeNumberText(windowWidth) + " × " + wholeNumberText(windowHeight)
                                     + " pixels of " + d.name() + ", more than the viewer reads for one picture; zoom in"
                                     + (d.band->GetOverviewCount() == 0 ? ", or give the DEM overviews (gdaladdo)" : "")});

    std::vector<float> buffer(static_cast<std::size_t>(bufferWidth) * bufferHeight);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    {
        QuietGdalErrors quiet;
        if (d.band->RasterIO(GF_Read, x0, y0, windowWidth, windowHeight, buffer.data(), bufferWidth, bufferHeight,
                             GDT_Float32, 0, 0, &extra)
            != CE_None)
            return fail(TerrainReadError{TerrainReadError::Kind::readFailed,
                                     "cannot read the DEM " + d.name() + ": " + QuietGdalErrors::lastMessage("read error")});
    }
    const float noData = static_cast<float>(d.noData);
    for (float& value : buffer) {
        if (std::isnan(value) || (d.hasNoData && value == noData))
            value = std::numeric_limits<float>::quiet_NaN();
        else
            value = static_cast<float>(value * d.scale + d.offset);
    }
    auto bufferAt = [&](int bx, int by) {
        return buffer[static_cast<std::size_t>(std::clamp(by, 0, bufferHeight - 1)) * bufferWidth
                      + std::clamp(bx, 0, bufferWidth - 1)];
    };
    const double toBufferX = double(bufferWidth) / windowWidth;
    const double toBufferY = double(bufferHeight) / windowHeight;

    std::size_t a = 0;
    for (int r = clip.top; r < clip.bottom; ++r) {
        while (a + 2 < latticeRows.size() && latticeRows[a + 1] <= r)
            ++a;
        const double tv = latticeRows.size() > 1
            ? double(r - latticeRows[a]) / (latticeRows[a + 1] - latticeRows[a])
            : 0;
        const std::size_t a1 = std::min(a + 1, latticeRows.size() - 1);
        std::size_t b = 0;
        for (int c = clip.left; c < clip.right; ++c) {
            while (b + 2 < across && latticeColumns[b + 1] <= c)
                ++b;
            const std::size_t b1 = std::min(b + 1, across - 1);
            const double tu = across > 1 ? double(c - latticeColumns[b]) / (latticeColumns[b1] - latticeColumns[b]) : 0;
            auto blend = [&](const std::vector<double>& node) {
                const double top = node[a * across + b] * (1 - tu) + node[a * across + b1] * tu;
                const double bottom = node[a1 * across + b] * (1 - tu) + node[a1 * across + b1] * tu;
                return top * (1 - tv) + bottom * tv;
            };
            const double column = blend(nodeColumn);
            const double row = blend(nodeRow);
            if (!(column >= 0 && column <= d.width && row >= 0 && row <= d.height))
                continue;
            const double bx = (column - x0) * toBufferX - 0.5;
            const double by = (row - y0) * toBufferY - 0.5;
            const double fx = std::floor(bx);
            const double fy = std::floor(by);
            const double wx = bx - fx;
            const double wy = by - fy;
            const int ix = static_cast<int>(fx);
            const int iy = static_cast<int>(fy);
            const float v00 = bufferAt(ix, iy), v10 = bufferAt(ix + 1, iy);
            const float v01 = bufferAt(ix, iy + 1), v11 = bufferAt(ix + 1, iy + 1);
            const double value = (v00 * (1 - wx) + v10 * wx) * (1 - wy) + (v01 * (1 - wx) + v11 * wx) * wy;
            raster.elevation[static_cast<std::size_t>(r) * raster.width + c] = static_cast<float>(value);
        }
    }
    return {};
}

double PixelSize::metresAt(double latitude) const noexcept
{
    if (!degrees)
        return std::max(across, down);
    const double east = across * kRadiansPerDegree * primeVerticalRadius(latitude)
        * std::cos(latitude * kRadiansPerDegree);
    const double north = down * kRadiansPerDegree * meridianRadius(latitude);
    return std::max(east, north);
}

std::unique_ptr<Dem> Dem::another() const
{
    const Impl& d = *impl_;
    auto impl = std::make_unique<Impl>();
    impl->path = d.path;
    impl->displayName = d.displayName;
    impl->width = d.width;
    impl->height = d.height;
    std::copy(std::begin(d.geoTransform), std::end(d.geoTransform), impl->geoTransform);
    std::copy(std::begin(d.inverseTransform), std::end(d.inverseTransform), impl->inverseTransform);
    impl->hasNoData = d.hasNoData;
    impl->noData = d.noData;
    impl->scale = d.scale;
    impl->offset = d.offset;
    impl->wgs84 = d.wgs84;
    impl->demCrs = d.demCrs;
    if (d.toDem) {
        QuietGdalErrors quiet;
        impl->toDem.reset(OGRCreateCoordinateTransformation(&impl->wgs84, &impl->demCrs));
        impl->fromDem.reset(OGRCreateCoordinateTransformation(&impl->demCrs, &impl->wgs84));
        if (!impl->toDem || !impl->fromDem)
            throw DemError("cannot transform WGS 84 positions to the coordinate reference system of the DEM " + d.name()
                               + ": " + QuietGdalErrors::lastMessage("PROJ knows no transformation"),
                           DemError::Kind::noTransformation);
    }
    impl->notes = d.notes;
    impl->pixelSize = d.pixelSize;
    impl->heightSystem = d.heightSystem;
    impl->shared = d.shared;
    impl->blockWidth = d.blockWidth;
    impl->blockHeight = d.blockHeight;
    impl->blocksAcross = d.blocksAcross;
    impl->nativeBlocks = d.nativeBlocks;
    impl->asFloats = d.asFloats;
    return std::unique_ptr<Dem>(new Dem(std::move(impl)));
}

const DemBlocks& Dem::blocks() const noexcept
{
    return impl_->shared->blocks;
}

std::optional<double> pixelsWiderThanSpacing(const std::optional<PixelSize>& pixel, double latitude, double spacing)
{
    if (!pixel)
        return std::nullopt;
    const double metres = pixel->metresAt(latitude);
    if (!(spacing < metres))
        return std::nullopt;
    return metres;
}

std::shared_ptr<DemSource> DemSource::open(const std::string& path)
{
    std::unique_ptr<Dem> dem = Dem::open(path);
    std::shared_ptr<DemSource> source(new DemSource());
    source->path_ = path;
    source->name_ = dem->displayName();
    source->notes_ = dem->notes();
    source->wholeView_ = dem->wholeView();
    source->pixelSize_ = dem->pixelSize();
    source->heightSystem_ = dem->heightSystem();
    source->prototype_ = dem->another();
    source->first_ = std::move(dem);
    return source;
}

Result<std::unique_ptr<TerrainReader>, TerrainReadError> DemSource::makeReader()
{
    const std::lock_guard lock(mutex_);
    if (first_)
        return std::unique_ptr<TerrainReader>(std::move(first_));
    try {
        return std::unique_ptr<TerrainReader>(prototype_->another());
    } catch (const DemError& error) {
        return fail(TerrainReadError{TerrainReadError::Kind::cannotOpen, error.what()});
    }
}

}  // namespace vormelin::dem
