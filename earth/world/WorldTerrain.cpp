#include "earth/world/WorldTerrain.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <set>
#include <span>
#include <vector>

#include "earth/dem/Dem.h"
#include "earth/dem/GdalSetup.h"
#include "table/CellText.h"

namespace vormelin::world {
namespace {

using dem::Dem;
using dem::DemError;
using dem::DemSample;
using dem::ScreenRect;
using dem::ViewFrame;
using dem::ViewRaster;

// The cells within this many of its own tile's pixels of a position go into
// its mosaic: the four pixel centres around it lie within a pixel, and the
// pixels of neighbouring tiles are at most twice as wide (the widths change
// by 1.5, 4/3, 1.5, 5/3 and 2 from one band of latitudes to the next). Around
// a position at sea, cells within kSeaReach degrees: more than a pixel of the
// coarsest tiles there are (1/120 degree across near the poles in GLO-90).
constexpr double kPixelReach = 2.5;
constexpr double kSeaReach = 0.01;
constexpr std::size_t kMosaicsKept = 8;
constexpr std::size_t kTilesKept = 48;
// A picture reads at most this many tiles; a wider view asks to zoom in.
constexpr int kPictureTiles = 256;
constexpr auto kPartialEvery = std::chrono::milliseconds(150);
// The tiles of a picture whose blocks are fetched together, nearest the
// centre first, before they are read one by one.
constexpr std::size_t kPrefetchTiles = 16;

// A longitude moved by whole turns to lie within half a turn of near.
double longitudeNear(double longitude, double near) noexcept
{
    return longitude + 360 * std::round((near - longitude) / 360);
}

// The byte ranges, as the tile's TIFF gives them, of the blocks of band
// (the full raster or an overview) that hold its pixels columns c0 … c1 − 1
// and rows r0 … r1 − 1.
void addBlockRanges(GDALRasterBand& band, const std::string& tile, int c0, int r0, int c1, int r1,
                    std::vector<TileRange>& ranges)
{
    int blockX = 0, blockY = 0;
    band.GetBlockSize(&blockX, &blockY);
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, band.GetXSize());
    r1 = std::min(r1, band.GetYSize());
    if (blockX < 1 || blockY < 1 || c1 <= c0 || r1 <= r0)
        return;
    for (int by = r0 / blockY; by <= (r1 - 1) / blockY; ++by)
        for (int bx = c0 / blockX; bx <= (c1 - 1) / blockX; ++bx) {
            const std::string which = std::to_string(bx) + "_" + std::to_string(by);
            const char* offset = band.GetMetadataItem(("BLOCK_OFFSET_" + which).c_str(), "TIFF");
            const char* size = band.GetMetadataItem(("BLOCK_SIZE_" + which).c_str(), "TIFF");
            const unsigned long long start = offset ? std::strtoull(offset, nullptr, 10) : 0;
            const unsigned long long length = size ? std::strtoull(size, nullptr, 10) : 0;
            if (start > 0 && length > 0)
                ranges.push_back({tile, start, length});
        }
}

// A tile opened only to learn where its blocks lie (its header comes from
// the cache by then).
GDALDatasetUniquePtr openForBlocks(const std::string& path)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    CPLPopErrorHandler();
    if (dataset && dataset->GetRasterCount() < 1)
        dataset.reset();
    return dataset;
}

// The names of tiles, by the store (the source's or its fallback's) that
// serves them, for learning their sizes a store at a time.
class TileNames {
public:
    void add(const WorldTile& tile) { byStore_[tile.store].push_back(*tile.name); }
    void learnSizes()
    {
        for (auto& [store, names] : byStore_)
            store->learnSizes(names);
    }

private:
    std::map<TileStore*, std::vector<std::string>> byStore_;
};

// The block ranges to fetch ahead, by the store that serves them.
using StoreRanges = std::map<TileStore*, std::vector<TileRange>>;

std::string formatNumber(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A 1 × 1 raster of 0 m, stretched over the sea cells of a mosaic.
const std::string& seaPath()
{
    static const std::string path = [] {
        dem::registerGdal();
        const std::string name = "/vsimem/vormelin-world/sea.tif";
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr sea(driver->Create(name.c_str(), 1, 1, 1, GDT_Float32, nullptr));
        const double transform[6] = {0, 1, 0, 1, 0, -1};
        sea->SetGeoTransform(const_cast<double*>(transform));
        float zero = 0;
        if (sea->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 1, 1, &zero, 1, 1, GDT_Float32, 0, 0, nullptr) != CE_None)
            throw DemError("cannot make the sea raster of the world mosaic");
        return name;
    }();
    return path;
}

// Degrees in a message: six significant digits.
std::string formatDegrees(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string wgs84Wkt()
{
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    char* wkt = nullptr;
    wgs84.exportToWkt(&wkt);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return text;
}

std::string escapedXml(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

int wrappedWest(int west) noexcept
{
    return ((west + 180) % 360 + 360) % 360 - 180;
}

// A cell in the mosaic's own longitudes: west may be past ±180 by a turn, so
// that a mosaic across the antimeridian is one continuous raster.
struct PlacedCell {
    int south = 0;
    int west = 0;
    friend bool operator==(const PlacedCell&, const PlacedCell&) = default;
};

// The VRT of some cells, the one GDAL dataset behind sample().
class Mosaic {
public:
    std::vector<PlacedCell> cells;
    std::unique_ptr<Dem> dem;  // null when every cell is sea
    std::string memoryPath;

    Mosaic() = default;
    Mosaic(const Mosaic&) = delete;
    Mosaic& operator=(const Mosaic&) = delete;
    ~Mosaic()
    {
        dem.reset();
        if (!memoryPath.empty())
            VSIUnlink(memoryPath.c_str());
    }
};

class WorldReader final : public dem::TerrainReader {
public:
    explicit WorldReader(std::shared_ptr<WorldSource> source) : source_(std::move(source)) {}

    DemSample sample(GeodeticPoint position) override
    {
        if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude))
            return {DemSample::Kind::outside, 0};
        double longitude = std::fmod(position.longitude + 180, 360);
        if (longitude < 0)
            longitude += 360;
        longitude -= 180;
        double reach = kSeaReach;
        if (const std::optional<WorldTile> own = source_->tileAt(cellAt(position.latitude, longitude))) {
            Result<TileInfo, std::string> info = source_->tileInfo(*own);
            if (!info)
                throw DemError(info.error());
            reach = kPixelReach * std::max(info->geoTransform[1], -info->geoTransform[5]);
        }
        std::vector<PlacedCell> cells;
        const int south0 = std::max(-90, static_cast<int>(std::floor(position.latitude - reach)));
        const int south1 = std::min(89, static_cast<int>(std::floor(position.latitude + reach)));
        const int west0 = static_cast<int>(std::floor(longitude - reach));
        const int west1 = static_cast<int>(std::floor(longitude + reach));
        for (int south = south0; south <= south1; ++south)
            for (int west = west0; west <= west1; ++west)
                cells.push_back({south, west});

        Mosaic& mosaic = mosaicOf(cells);
        if (!mosaic.dem)
            return {DemSample::Kind::terrain, 0};
        lastTileFailure().clear();
        try {
            return mosaic.dem->sample({position.latitude, longitude});
        } catch (const DemError& error) {
            const std::string failure = failureOf(error.what());
            dropMosaic(cells);
            throw DemError(failure);
        }
    }

    bool fetchesAhead() const noexcept override { return true; }

    void prefetch(std::span<const GeodeticPoint> positions) override
    {
        // The tiles around each position as its mosaic gathers them: its
        // own cell's first, then those within reach; by their paths, since
        // a tile may be the source's or its fallback's.
        struct Near {
            WorldTile tile;
            std::vector<GeodeticPoint> positions;
        };
        std::map<std::string, Near> byTile;
        const auto pathOf = [](const WorldTile& tile) { return tile.store->gdalPath(*tile.name); };
        TileNames own;
        for (const GeodeticPoint& position : positions) {
            if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude))
                continue;
            const Cell cell = cellAt(position.latitude, longitudeNear(position.longitude, 0));
            if (const std::optional<WorldTile> tile = source_->tileAt(cell))
                if (byTile.emplace(pathOf(*tile), Near{*tile, {}}).second)
                    own.add(*tile);
        }
        own.learnSizes();
        // Each tile's header once: one that cannot be read is not asked
        // for again for every position in it.
        std::map<std::string, std::optional<TileInfo>> infos;
        const auto infoOf = [&](const WorldTile& tile) -> const std::optional<TileInfo>& {
            const std::string path = pathOf(tile);
            auto found = infos.find(path);
            if (found == infos.end()) {
                Result<TileInfo, std::string> info = source_->tileInfo(tile);
                found = infos.emplace(path, info ? std::optional<TileInfo>(*info) : std::nullopt).first;
            }
            return found->second;
        };
        TileNames neighbours;
        for (const GeodeticPoint& position : positions) {
            if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude))
                continue;
            const double longitude = longitudeNear(position.longitude, 0);
            double reach = kSeaReach;
            if (const std::optional<WorldTile> tile = source_->tileAt(cellAt(position.latitude, longitude))) {
                const std::optional<TileInfo>& info = infoOf(*tile);
                if (!info)
                    continue;
                reach = kPixelReach * std::max(info->geoTransform[1], -info->geoTransform[5]);
            }
            const int south0 = std::max(-90, static_cast<int>(std::floor(position.latitude - reach)));
            const int south1 = std::min(89, static_cast<int>(std::floor(position.latitude + reach)));
            for (int south = south0; south <= south1; ++south)
                for (int west = static_cast<int>(std::floor(longitude - reach));
                     west <= static_cast<int>(std::floor(longitude + reach)); ++west)
                    if (const std::optional<WorldTile> tile = source_->tileAt({south, wrappedWest(west)})) {
                        auto [entry, added] = byTile.emplace(pathOf(*tile), Near{*tile, {}});
                        if (added)
                            neighbours.add(*tile);
                        entry->second.positions.push_back({position.latitude, longitude});
                    }
        }
        neighbours.learnSizes();

        // The blocks of the four pixel centres around each position (a
        // pixel more on each side, for a tile laid on a finer grid).
        StoreRanges ranges;
        for (const auto& [path, entry] : byTile) {
            const std::vector<GeodeticPoint>& near = entry.positions;
            const std::string& tile = *entry.tile.name;
            if (near.empty() || !infoOf(entry.tile))
                continue;
            GDALDatasetUniquePtr dataset = openForBlocks(path);
            if (!dataset)
                continue;
            double transform[6];
            dataset->GetGeoTransform(transform);
            GDALRasterBand& band = *dataset->GetRasterBand(1);
            int blockX = 0, blockY = 0;
            band.GetBlockSize(&blockX, &blockY);
            if (blockX < 1 || blockY < 1)
                continue;
            const double middle = transform[0] + transform[1] * band.GetXSize() / 2;
            std::set<std::pair<int, int>> blocks;
            for (const GeodeticPoint& position : near) {
                const double u = (longitudeNear(position.longitude, middle) - transform[0]) / transform[1] - 0.5;
                const double v = (position.latitude - transform[3]) / transform[5] - 0.5;
                const int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
                for (const int column : {c - 1, c + 2})
                    for (const int row : {r - 1, r + 2})
                        if (column >= 0 && row >= 0 && column < band.GetXSize() && row < band.GetYSize())
                            blocks.insert({column / blockX, row / blockY});
            }
            for (const auto& [bx, by] : blocks)
                addBlockRanges(band, tile, bx * blockX, by * blockY, bx * blockX + 1, by * blockY + 1,
                               ranges[entry.tile.store]);
        }
        for (auto& [store, wanted] : ranges)
            store->prefetch(wanted);
    }

    Result<ViewRaster, dem::TerrainReadError> readView(const ViewFrame& view, int width, int height,
                                                   const dem::ViewReadProgress& progress) override
    {
        ViewRaster raster(std::max(width, 1), std::max(height, 1));
        // Longitude depends on the screen column alone, latitude on the row.
        struct Run {
            int begin = 0;
            int end = 0;
            int cell = 0;
        };
        std::vector<Run> across, down;
        for (int c = 0; c < raster.width; ++c) {
            const double x = 2 * (c + 0.5) / raster.width - 1;
            const int west = cellAt(view.latitude, viewPosition(view, x, 0).longitude).west;
            if (across.empty() || across.back().cell != west)
                across.push_back({c, c + 1, west});
            else
                across.back().end = c + 1;
        }
        for (int r = 0; r < raster.height; ++r) {
            const double y = 1 - 2 * (r + 0.5) / raster.height;
            const double latitude = viewPosition(view, 0, y).latitude;
            const int south = std::clamp(static_cast<int>(std::floor(latitude)), -90, 89);
            if (down.empty() || down.back().cell != south)
                down.push_back({r, r + 1, south});
            else
                down.back().end = r + 1;
        }
        const std::size_t count = across.size() * down.size();
        if (count > static_cast<std::size_t>(kPictureTiles))
            return fail(dem::TerrainReadError{dem::TerrainReadError::Kind::tooLarge,
                                          "this view covers " + wholeNumberText(static_cast<std::int64_t>(count))
                                              + " world terrain tiles, more than the viewer reads for one picture ("
                                              + wholeNumberText(kPictureTiles) + "); zoom in"});

        // The cells nearest the centre first, so the middle of the view fills first.
        struct Piece {
            double distance = 0;
            const Run* column = nullptr;
            const Run* row = nullptr;
        };
        std::vector<Piece> pieces;
        for (const Run& column : across)
            for (const Run& row : down) {
                const double dx = (column.begin + column.end) / 2.0 - raster.width / 2.0;
                const double dy = (row.begin + row.end) / 2.0 - raster.height / 2.0;
                pieces.push_back({dx * dx + dy * dy, &column, &row});
            }
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const Piece& a, const Piece& b) { return a.distance < b.distance; });

        // A tile's raster reaches past its cell on some sides (Copernicus
        // tiles half a pixel past their west and north edges) and falls
        // short on the others, so the screen pixels of a cell nearest its
        // edges can lie in a neighbour's raster. Each tile is read over its
        // cell and a margin of more than one of its pixels beyond: a pixel
        // that lies in its raster gets its value, whichever cell it is in,
        // and no pixel along an edge or a corner stays unread.
        const auto degreesPerColumn = [&](double x) {
            const double step = 2.0 / raster.width;
            double degrees = viewPosition(view, x + step, 0).longitude - viewPosition(view, x, 0).longitude;
            if (degrees < -180)
                degrees += 360;
            return std::fabs(degrees);
        };
        const double columnDegrees = std::max(degreesPerColumn(0), 1e-12);
        const double rowDegrees =
            std::max(std::fabs(viewPosition(view, 0, 0).latitude - viewPosition(view, 0, -2.0 / raster.height).latitude),
                     1e-12);
        auto lastShown = std::chrono::steady_clock::now();
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const Piece& piece = pieces[p];
            if (p % kPrefetchTiles == 0) {
                std::vector<std::pair<WorldTile, ScreenRect>> next;
                for (std::size_t q = p; q < std::min(pieces.size(), p + kPrefetchTiles); ++q)
                    if (const std::optional<WorldTile> tile =
                            source_->tileAt({pieces[q].row->cell, pieces[q].column->cell}))
                        next.push_back({*tile, ScreenRect{pieces[q].column->begin, pieces[q].row->begin,
                                                          pieces[q].column->end, pieces[q].row->end}});
                prefetchPicture(next, view, raster, columnDegrees, rowDegrees);
            }
            const ScreenRect rect{piece.column->begin, piece.row->begin, piece.column->end, piece.row->end};
            const std::optional<WorldTile> tile = source_->tileAt({piece.row->cell, piece.column->cell});
            if (!tile) {
                for (int r = rect.top; r < rect.bottom; ++r)
                    std::fill_n(raster.elevation.begin() + static_cast<std::ptrdiff_t>(r) * raster.width + rect.left,
                                rect.right - rect.left, 0.0f);
            } else {
                dem::UnreadPart::Kind kind = dem::UnreadPart::Kind::other;
                Result<void, std::string> read = readTile(*tile, view, raster, rect, columnDegrees, rowDegrees, kind);
                if (!read)
                    raster.unread.push_back(
                        {kind, *tile->name, std::move(read).error(), rect.left, rect.top, rect.right, rect.bottom});
            }
            if (progress && std::chrono::steady_clock::now() - lastShown >= kPartialEvery) {
                lastShown = std::chrono::steady_clock::now();
                if (!progress(raster))
                    return raster;
            }
        }
        // A neighbour's margin may have reached into a cell that could not be
        // read; the cell is shown unread as a whole.
        for (const dem::UnreadPart& part : raster.unread)
            for (int r = part.top; r < part.bottom; ++r)
                std::fill_n(raster.elevation.begin() + static_cast<std::ptrdiff_t>(r) * raster.width + part.left,
                            part.right - part.left, std::numeric_limits<float>::quiet_NaN());
        return raster;
    }

private:
    // A tile's reach around its cell's screen pixels: the cell and a margin
    // of more than one of the tile's pixels beyond.
    static ScreenRect reachOf(const TileInfo& info, const ViewRaster& raster, ScreenRect rect, double columnDegrees,
                              double rowDegrees)
    {
        const int marginColumns = static_cast<int>(std::min(
            std::ceil(2 * info.geoTransform[1] / columnDegrees) + 1, static_cast<double>(raster.width)));
        const int marginRows = static_cast<int>(std::min(
            std::ceil(-2 * info.geoTransform[5] / rowDegrees) + 1, static_cast<double>(raster.height)));
        return {rect.left - marginColumns, rect.top - marginRows, rect.right + marginColumns, rect.bottom + marginRows};
    }

    // Fetches the blocks the tiles' reads will need, all at once: the window
    // each covers at the overview GDAL reads it from (as the DEM reader
    // asks, Dem::readViewInto).
    void prefetchPicture(const std::vector<std::pair<WorldTile, ScreenRect>>& tiles, const ViewFrame& view,
                         const ViewRaster& raster, double columnDegrees, double rowDegrees)
    {
        TileNames names;
        for (const auto& [tile, rect] : tiles)
            names.add(tile);
        names.learnSizes();
        StoreRanges ranges;
        for (const auto& [world, rect] : tiles) {
            const std::string& tile = *world.name;
            const Result<TileInfo, std::string> info = source_->tileInfo(world);
            if (!info)
                continue;
            ScreenRect clip = reachOf(*info, raster, rect, columnDegrees, rowDegrees);
            clip.left = std::max(clip.left, 0);
            clip.top = std::max(clip.top, 0);
            clip.right = std::min(clip.right, raster.width);
            clip.bottom = std::min(clip.bottom, raster.height);
            if (clip.empty())
                continue;
            const double* transform = info->geoTransform;
            const double middle = transform[0] + transform[1] * info->width / 2;
            double minColumn = std::numeric_limits<double>::infinity(), maxColumn = -minColumn;
            double minRow = minColumn, maxRow = -minColumn;
            constexpr int kStep = 8;
            for (int r = clip.top;; r = std::min(r + kStep, clip.bottom - 1)) {
                for (int c = clip.left;; c = std::min(c + kStep, clip.right - 1)) {
                    const GeodeticPoint at = viewPosition(view, 2 * (c + 0.5) / raster.width - 1,
                                                          1 - 2 * (r + 0.5) / raster.height);
                    const double column = (longitudeNear(at.longitude, middle) - transform[0]) / transform[1];
                    const double row = (at.latitude - transform[3]) / transform[5];
                    minColumn = std::min(minColumn, column);
                    maxColumn = std::max(maxColumn, column);
                    minRow = std::min(minRow, row);
                    maxRow = std::max(maxRow, row);
                    if (c == clip.right - 1)
                        break;
                }
                if (r == clip.bottom - 1)
                    break;
            }
            int x0 = static_cast<int>(std::floor(std::max(0.0, minColumn - 1)));
            const int x1 = static_cast<int>(std::ceil(std::min(double(info->width), maxColumn + 1)));
            int y0 = static_cast<int>(std::floor(std::max(0.0, minRow - 1)));
            const int y1 = static_cast<int>(std::ceil(std::min(double(info->height), maxRow + 1)));
            if (x1 <= x0 || y1 <= y0)
                continue;
            int windowWidth = x1 - x0, windowHeight = y1 - y0;
            const double factor = std::max({1.0, (maxColumn - minColumn) / (clip.right - clip.left),
                                            (maxRow - minRow) / (clip.bottom - clip.top)});
            const int bufferWidth = std::max(1, static_cast<int>(std::ceil(windowWidth / factor)));
            const int bufferHeight = std::max(1, static_cast<int>(std::ceil(windowHeight / factor)));
            GDALDatasetUniquePtr dataset = openForBlocks(world.store->gdalPath(tile));
            if (!dataset)
                continue;
            GDALRasterBand* band = dataset->GetRasterBand(1);
            GDALRasterIOExtraArg extra;
            INIT_RASTERIO_EXTRA_ARG(extra);
            extra.eResampleAlg = GRIORA_NearestNeighbour;
            const int overview = GDALBandGetBestOverviewLevel2(band, x0, y0, windowWidth, windowHeight, bufferWidth,
                                                               bufferHeight, &extra);
            if (overview >= 0 && band->GetOverview(overview))
                band = band->GetOverview(overview);
            addBlockRanges(*band, tile, x0, y0, x0 + windowWidth, y0 + windowHeight, ranges[world.store]);
        }
        for (auto& [store, wanted] : ranges)
            store->prefetch(wanted);
    }

    // Why a read failed: the tile store's own reason when it gave one, else
    // GDAL's, with the tiles named by their addresses.
    std::string failureOf(const std::string& gdalText) const
    {
        const std::string& failure = lastTileFailure();
        return failure.empty() ? source_->shownGdalText(gdalText) : failure;
    }

    // Reads a tile's pixels within rect and the margin around it (of screen
    // pixels columnDegrees wide and rowDegrees high); kind says what kept it
    // from being read.
    Result<void, std::string> readTile(const WorldTile& tile, const ViewFrame& view, ViewRaster& raster,
                                       ScreenRect rect, double columnDegrees, double rowDegrees,
                                       dem::UnreadPart::Kind& kind)
    {
        lastTileFailure().clear();
        lastTileFailureKind() = dem::UnreadPart::Kind::other;
        const auto failed = [&](std::string message) {
            kind = lastTileFailure().empty() ? dem::UnreadPart::Kind::other : lastTileFailureKind();
            return fail(std::move(message));
        };
        // Its header first, checked as any tile of a mosaic (and its pixel
        // size known to the source from then on).
        Result<TileInfo, std::string> info = source_->tileInfo(tile);
        if (!info)
            return failed(std::move(info).error());
        Dem* dem = nullptr;
        try {
            dem = &tileDem(tile);
        } catch (const DemError& error) {
            return failed(failureOf(error.what()));
        }
        const ScreenRect reach = reachOf(*info, raster, rect, columnDegrees, rowDegrees);
        Result<void, dem::TerrainReadError> read = dem->readViewInto(view, raster, reach);
        if (!read) {
            const std::string path = tile.store->gdalPath(*tile.name);
            tiles_.remove_if([&](const auto& kept) { return kept.first == path; });
            return failed(failureOf(read.error().message));
        }
        return {};
    }

    // The tile's own DEM, kept by its path (the names of two sources' tiles
    // may be the same).
    Dem& tileDem(const WorldTile& tile)
    {
        const std::string path = tile.store->gdalPath(*tile.name);
        for (auto kept = tiles_.begin(); kept != tiles_.end(); ++kept) {
            if (kept->first == path) {
                tiles_.splice(tiles_.begin(), tiles_, kept);
                return *tiles_.front().second;
            }
        }
        std::unique_ptr<Dem> opened = Dem::open(path, *tile.name);
        tiles_.emplace_front(path, std::move(opened));
        if (tiles_.size() > kTilesKept)
            tiles_.pop_back();
        return *tiles_.front().second;
    }

    void dropMosaic(const std::vector<PlacedCell>& cells)
    {
        mosaics_.remove_if([&](const std::unique_ptr<Mosaic>& mosaic) { return mosaic->cells == cells; });
    }

    Mosaic& mosaicOf(const std::vector<PlacedCell>& cells)
    {
        for (auto kept = mosaics_.begin(); kept != mosaics_.end(); ++kept) {
            if ((*kept)->cells == cells) {
                mosaics_.splice(mosaics_.begin(), mosaics_, kept);
                return *mosaics_.front();
            }
        }
        mosaics_.push_front(build(cells));
        if (mosaics_.size() > kMosaicsKept)
            mosaics_.pop_back();
        return *mosaics_.front();
    }

    std::unique_ptr<Mosaic> build(const std::vector<PlacedCell>& cells)
    {
        auto mosaic = std::make_unique<Mosaic>();
        mosaic->cells = cells;
        struct Placed {
            PlacedCell cell;
            std::optional<WorldTile> tile;
            TileInfo info;
            double shift = 0;  // degrees added to the tile's longitudes
        };
        std::vector<Placed> placed;
        const Placed* finest = nullptr;
        for (const PlacedCell& cell : cells) {
            Placed entry{cell, source_->tileAt({cell.south, wrappedWest(cell.west)}), {}, 0};
            if (entry.tile) {
                lastTileFailure().clear();
                Result<TileInfo, std::string> info = source_->tileInfo(*entry.tile);
                if (!info)
                    throw DemError(info.error());
                entry.info = *info;
                entry.shift = cell.west - wrappedWest(cell.west);
            }
            placed.push_back(entry);
        }
        for (const Placed& entry : placed)
            if (entry.tile && (!finest || entry.info.geoTransform[1] < finest->info.geoTransform[1]))
                finest = &entry;
        if (!finest)
            return mosaic;  // all sea

        double resolutionX = finest->info.geoTransform[1];
        double resolutionY = -finest->info.geoTransform[5];
        std::optional<double> noData;
        for (const Placed& entry : placed) {
            if (!entry.tile)
                continue;
            resolutionY = std::min(resolutionY, -entry.info.geoTransform[5]);
            if (!noData)
                noData = entry.info.noData;
        }
        int west = cells.front().west, east = cells.front().west + 1;
        int south = cells.front().south, north = cells.front().south + 1;
        for (const PlacedCell& cell : cells) {
            west = std::min(west, cell.west);
            east = std::max(east, cell.west + 1);
            south = std::min(south, cell.south);
            north = std::max(north, cell.south + 1);
        }
        // The finest tile's pixel grid, a pixel beyond the cells on each side.
        const double gridX = finest->info.geoTransform[0] + finest->shift;
        const double gridY = finest->info.geoTransform[3];
        const double originX = gridX - std::ceil((gridX - (west - resolutionX)) / resolutionX) * resolutionX;
        const double originY = gridY + std::ceil(((north + resolutionY) - gridY) / resolutionY) * resolutionY;
        const int columns = static_cast<int>(std::ceil((east + resolutionX - originX) / resolutionX));
        const int rows = static_cast<int>(std::ceil((originY - (south - resolutionY)) / resolutionY));

        auto rect = [](const char* what, double x, double y, double w, double h) {
            return std::string("<") + what + " xOff=\"" + formatNumber(x) + "\" yOff=\"" + formatNumber(y)
                + "\" xSize=\"" + formatNumber(w) + "\" ySize=\"" + formatNumber(h) + "\"/>";
        };
        std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(columns) + "\" rasterYSize=\""
            + std::to_string(rows) + "\">\n  <SRS>" + escapedXml(wgs84Wkt()) + "</SRS>\n  <GeoTransform>"
            + formatNumber(originX) + ", " + formatNumber(resolutionX) + ", 0, " + formatNumber(originY) + ", 0, "
            + formatNumber(-resolutionY) + "</GeoTransform>\n  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n";
        if (noData)
            xml += "    <NoDataValue>" + (std::isnan(*noData) ? std::string("nan") : formatNumber(*noData))
                + "</NoDataValue>\n";
        // Sea first, a pixel wider than its cells, then the tiles over it.
        // Each mosaic opens its tiles as datasets of its own (shared="0"):
        // through GDAL's pool of shared datasets a tile's decoded blocks
        // did not outlive a mosaic's reads, and every block of a grid was
        // decoded twice.
        for (const Placed& entry : placed) {
            if (entry.tile)
                continue;
            xml += "    <SimpleSource><SourceFilename relativeToVRT=\"0\">" + seaPath()
                + "</SourceFilename><SourceBand>1</SourceBand>" + rect("SrcRect", 0, 0, 1, 1)
                + rect("DstRect", (entry.cell.west - originX) / resolutionX - 1,
                       (originY - (entry.cell.south + 1)) / resolutionY - 1, 1 / resolutionX + 2,
                       1 / resolutionY + 2)
                + "</SimpleSource>\n";
        }
        for (const Placed& entry : placed) {
            if (!entry.tile)
                continue;
            const TileInfo& info = entry.info;
            const bool ownNoData = info.noData && noData
                && !(*info.noData == *noData || (std::isnan(*info.noData) && std::isnan(*noData)));
            const char* kind = ownNoData ? "ComplexSource" : "SimpleSource";
            // A tile of wider pixels is laid on the mosaic's grid bilinearly,
            // so that between its pixel centres the mosaic follows the same
            // planes as the tile alone.
            const bool wider = info.geoTransform[1] != resolutionX || -info.geoTransform[5] != resolutionY;
            xml += std::string("    <") + kind + (wider ? " resampling=\"bilinear\"" : "")
                + "><SourceFilename relativeToVRT=\"0\" shared=\"0\">"
                + escapedXml(entry.tile->store->gdalPath(*entry.tile->name))
                + "</SourceFilename><SourceBand>1</SourceBand>"
                + rect("SrcRect", 0, 0, info.width, info.height)
                + rect("DstRect", (info.geoTransform[0] + entry.shift - originX) / resolutionX,
                       (originY - info.geoTransform[3]) / resolutionY,
                       info.width * info.geoTransform[1] / resolutionX,
                       info.height * -info.geoTransform[5] / resolutionY);
            if (ownNoData)
                xml += "<NODATA>" + formatNumber(*info.noData) + "</NODATA>";
            xml += std::string("</") + kind + ">\n";
        }
        xml += "  </VRTRasterBand>\n</VRTDataset>\n";

        static std::atomic<unsigned> counter{0};
        mosaic->memoryPath = "/vsimem/vormelin-world/mosaic-" + std::to_string(counter++) + ".vrt";
        auto* bytes = static_cast<GByte*>(CPLMalloc(xml.size()));
        std::memcpy(bytes, xml.data(), xml.size());
        VSILFILE* file = VSIFileFromMemBuffer(mosaic->memoryPath.c_str(), bytes, xml.size(), TRUE);
        if (!file) {
            CPLFree(bytes);
            throw DemError("cannot lay out the world terrain mosaic in memory");
        }
        VSIFCloseL(file);
        mosaic->dem = Dem::open(mosaic->memoryPath, "world terrain");
        return mosaic;
    }

    std::shared_ptr<WorldSource> source_;
    std::list<std::unique_ptr<Mosaic>> mosaics_;
    std::list<std::pair<std::string, std::unique_ptr<Dem>>> tiles_;
};

}  // namespace

namespace {

Result<void, std::string> checkCoverage(const std::string& tile, const TileInfo& info)
{
    // A listed tile is never sea, so a tile that leaves part of its cell
    // bare, or lies over its neighbours, cannot be read as it says. Its
    // pixel size is one a world source may have: 0.1 arc second to 0.1
    // degree, the resolutions its names may give.
    constexpr double kFinest = 0.1 / 3600, kCoarsest = 0.1;
    const double across = info.geoTransform[1], down = -info.geoTransform[5];
    if (!(across >= kFinest * (1 - 1e-9) && across <= kCoarsest * (1 + 1e-9) && down >= kFinest * (1 - 1e-9)
          && down <= kCoarsest * (1 + 1e-9)))
        return fail("has pixels of " + formatDegrees(across) + " by " + formatDegrees(down)
                    + " degrees; a world terrain tile's are 0.1 arc second to 0.1 degree across");
    const Cell cell = cellOfTileName(tile).value_or(Cell{});
    const double west = info.geoTransform[0], north = info.geoTransform[3];
    const double east = west + info.width * across, south = north - info.height * down;
    // Its pixel centres span the cell, a pixel either way at most: the
    // Copernicus tiles reach half a pixel past their west and north edges.
    const double slackX = across * (1 + 1e-6), slackY = down * (1 + 1e-6);
    const bool covers = west <= cell.west + slackX && east >= cell.west + 1 - slackX && north >= cell.south + 1 - slackY
        && south <= cell.south + slackY;
    const bool within = west >= cell.west - slackX && east <= cell.west + 1 + slackX && north <= cell.south + 1 + slackY
        && south >= cell.south - slackY;
    if (covers && within)
        return {};
    return fail("lies over longitudes " + formatDegrees(west) + " to " + formatDegrees(east) + " and latitudes "
                + formatDegrees(south) + " to " + formatDegrees(north) + ", not over its cell, longitudes "
                + std::to_string(cell.west) + " to " + std::to_string(cell.west + 1) + " and latitudes "
                + std::to_string(cell.south) + " to " + std::to_string(cell.south + 1)
                + "; a world terrain tile covers the cell its name gives");
}

}  // namespace

Result<std::shared_ptr<WorldSource>, std::string> WorldSource::open(const WorldOptions& options)
{
    Result<std::shared_ptr<TileStore>, std::string> store = TileStore::open(options);
    if (!store)
        return fail(std::move(store).error());
    std::shared_ptr<TileStore> fallback;
    if (!options.fallbackPrefix.empty() && options.fallbackPrefix != (*store)->prefix()) {
        WorldOptions fallbackOptions = options;
        fallbackOptions.prefix = options.fallbackPrefix;
        Result<std::shared_ptr<TileStore>, std::string> opened =
            TileStore::open(fallbackOptions, (*store)->sharedCache());
        // Without its list no cell can be told sea: never guessed.
        if (!opened)
            return fail("the fallback of the world terrain, for the cells " + (*store)->prefix()
                        + " does not list: " + std::move(opened).error()
                        + " (--world-fallback none reads those cells as sea)");
        fallback = std::move(*opened);
        if (fallback->prefix() == (*store)->prefix())
            fallback.reset();
    }
    return std::shared_ptr<WorldSource>(new WorldSource(std::move(*store), std::move(fallback)));
}

std::string cellText(Cell cell)
{
    char text[32];
    std::snprintf(text, sizeof text, "%c%02d%c%03d", cell.south < 0 ? 'S' : 'N', std::abs(cell.south),
                  cell.west < 0 ? 'W' : 'E', std::abs(cell.west));
    return text;
}

std::optional<WorldTile> WorldSource::tileAt(Cell cell) const noexcept
{
    if (const std::string* own = store_->tiles().tileOf(cell))
        return WorldTile{store_.get(), own, false};
    if (fallback_)
        if (const std::string* other = fallback_->tiles().tileOf(cell))
            return WorldTile{fallback_.get(), other, true};
    return std::nullopt;
}

std::vector<Cell> WorldSource::fallbackCellsWithin(double south, double west, double north, double east) const
{
    std::vector<Cell> cells;
    if (!fallback_ || !(south <= north) || !(west <= east))
        return cells;
    const int south0 = std::clamp(static_cast<int>(std::floor(south)), -90, 89);
    const int south1 = std::clamp(static_cast<int>(std::floor(north)), -90, 89);
    // A view across the antimeridian has its east past 180; a turn at most.
    const int west0 = static_cast<int>(std::floor(west));
    const int west1 = std::min(static_cast<int>(std::floor(east)), west0 + 359);
    for (int row = south0; row <= south1; ++row)
        for (int column = west0; column <= west1; ++column) {
            const Cell cell{row, wrappedWest(column)};
            if (const std::optional<WorldTile> tile = tileAt(cell); tile && tile->fallback)
                cells.push_back(cell);
        }
    return cells;
}

std::string WorldSource::shownGdalText(std::string_view text) const
{
    return fallback_ ? fallback_->shownGdalText(store_->shownGdalText(text)) : store_->shownGdalText(text);
}

std::vector<std::string> WorldSource::notes() const
{
    std::string note = "world terrain from " + store_->prefix() + ": "
        + wholeNumberText(static_cast<std::int64_t>(store_->tiles().size())) + " tiles listed";
    if (fallback_)
        note += "; cells it does not list are read from " + fallback_->prefix() + " where that lists them ("
            + wholeNumberText(static_cast<std::int64_t>(fallback_->tiles().size())) + " tiles)";
    return {note + "; kept in " + store_->cache().folder().string()};
}

dem::TerrainSource::FallbackCells WorldSource::fallbackCells(const dem::ViewFrame& view) const
{
    if (!fallback_)
        return {};
    // The cells the view's corners and edges span (its edges' middles reach
    // farthest north and south).
    double south = 90, north = -90, west = 0, east = 0;
    bool first = true;
    for (const double x : {-1.0, 0.0, 1.0})
        for (const double y : {-1.0, 0.0, 1.0}) {
            const GeodeticPoint at = dem::viewPosition(view, x, y);
            double longitude = at.longitude;
            // Continuous across the antimeridian, from the centre's side.
            while (longitude < view.longitude - 180)
                longitude += 360;
            while (longitude > view.longitude + 180)
                longitude -= 360;
            south = std::min(south, at.latitude);
            north = std::max(north, at.latitude);
            west = first ? longitude : std::min(west, longitude);
            east = first ? longitude : std::max(east, longitude);
            first = false;
        }
    FallbackCells found;
    for (const Cell cell : fallbackCellsWithin(south, west, north, east))
        found.cells.push_back(cellText(cell));
    if (!found.cells.empty())
        found.fallback = fallback_->prefix();
    return found;
}

std::string namedCells(const std::vector<std::string>& cells)
{
    std::string named;
    for (std::size_t k = 0; k < cells.size() && k < kNamedCells; ++k)
        named += (k ? ", " : "") + cells[k];
    return named;
}

std::vector<std::string> WorldSource::viewNotes(const dem::ViewFrame& view) const
{
    const FallbackCells found = fallbackCells(view);
    if (found.cells.empty())
        return {};
    return {store_->prefix() + " has no tiles for " + (found.cells.size() == 1 ? "the cell " : "the cells ")
            + namedCells(found.cells)
            + (found.cells.size() > kNamedCells
                   ? " and " + wholeNumberText(static_cast<std::int64_t>(found.cells.size() - kNamedCells)) + " more"
                   : std::string())
            + "; there the terrain is read from "
            + found.fallback};
}

std::optional<dem::PixelSize> WorldSource::pixelSize(GeodeticPoint near) const
{
    const std::optional<WorldTile> tile = tileAt(cellAt(near.latitude, near.longitude));
    if (!tile)
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    const auto found = infos_.find(tile->store->gdalPath(*tile->name));
    if (found == infos_.end())
        return std::nullopt;
    return dem::PixelSize{found->second.geoTransform[1], -found->second.geoTransform[5], true};
}

Result<std::unique_ptr<dem::TerrainReader>, dem::TerrainReadError> WorldSource::makeReader()
{
    return std::unique_ptr<dem::TerrainReader>(new WorldReader(shared_from_this()));
}

Result<TileInfo, std::string> WorldSource::tileInfo(const WorldTile& world)
{
    const std::string& tile = *world.name;
    const std::string path = world.store->gdalPath(tile);
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = infos_.find(path); found != infos_.end())
            return found->second;
    }
    dem::registerGdal();
    lastTileFailure().clear();
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(),
                                                   GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
    CPLPopErrorHandler();
    const std::string named = "the world terrain tile " + tile + " at " + world.store->tileUrl(tile);
    if (!dataset) {
        const std::string failure = lastTileFailure();
        if (!failure.empty())
            return fail(failure);
        const std::string reason = shownGdalText(CPLGetLastErrorMsg());
        return fail(named + " is not a GeoTIFF GDAL can read" + (reason.empty() ? "" : " (" + reason + ")")
                    + "; the source does not serve its tiles as a world terrain source must");
    }
    TileInfo info;
    info.width = dataset->GetRasterXSize();
    info.height = dataset->GetRasterYSize();
    const OGRSpatialReference* crs = dataset->GetSpatialRef();
    if (dataset->GetRasterCount() < 1 || dataset->GetGeoTransform(info.geoTransform) != CE_None
        || info.geoTransform[2] != 0 || info.geoTransform[4] != 0 || !(info.geoTransform[1] > 0)
        || !(info.geoTransform[5] < 0) || !crs || !crs->IsGeographic())
        return fail(named
                    + " is not a north-up raster in latitude and longitude, as the tiles of a world source must be");
    if (Result<void, std::string> covers = checkCoverage(tile, info); !covers)
        return fail(named + " " + covers.error());
    int hasNoData = 0;
    const double noData = dataset->GetRasterBand(1)->GetNoDataValue(&hasNoData);
    if (hasNoData)
        info.noData = noData;
    const std::lock_guard lock(mutex_);
    return infos_.emplace(path, info).first->second;
}

}  // namespace vormelin::world
