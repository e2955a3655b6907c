// Terrain anywhere: the world mosaic of 1-degree tiles (the Copernicus DEM by
// default) as a terrain source. Elevations are interpolated bilinearly
// between the four nearest pixel centres as for any DEM, also where those lie
// in two or four tiles: around each position the reader lays a GDAL VRT
// mosaic of the tiles there, at the finest pixel size among them. A cell
// whose tile the source does not list is read from the fallback source's
// tile (GLO-90 for GLO-30) where that one lists it; a cell that neither
// lists is sea, 0 m. NoData in a listed tile is no terrain. A listed tile
// that cannot be fetched is an error, never sea.
//
// Heights are the Copernicus DEM's: a surface model (the tops of roofs and
// of the canopy, not the bare ground), orthometric in EGM2008.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/HeightSystem.h"

#include "base/Result.h"
#include "earth/dem/TerrainSource.h"
#include "earth/world/TileStore.h"

namespace vormelin::world {

// A listed tile: its store (the source's or the fallback's) and its name.
struct WorldTile {
    TileStore* store = nullptr;
    const std::string* name = nullptr;
    bool fallback = false;  // from the fallback source
};

// "N40E044": a cell as a message names it, by its south-west corner.
std::string cellText(Cell cell);
// The first kNamedCells of cells parted by ", ": a note names a dozen at
// most, and counts the others.
inline constexpr std::size_t kNamedCells = 12;
std::string namedCells(const std::vector<std::string>& cells);

// What a tile's own header says of it.
struct TileInfo {
    int width = 0;
    int height = 0;
    double geoTransform[6]{};
    std::optional<double> noData;
};

class WorldSource final : public dem::TerrainSource, public std::enable_shared_from_this<WorldSource> {
public:
    // Reads the tile list (from the cache, else from the prefix); the error
    // says why the world terrain cannot be reached.
    static Result<std::shared_ptr<WorldSource>, std::string> open(const WorldOptions& options);

    const std::string& path() const noexcept override { return store_->prefix(); }
    std::string displayName() const override { return "world terrain"; }
    std::string describedAs() const override { return "the world terrain at " + store_->prefix(); }
    std::vector<std::string> notes() const override;
    std::vector<std::string> viewNotes(const dem::ViewFrame& view) const override;
    FallbackCells fallbackCells(const dem::ViewFrame& view) const override;
    std::string attribution() const override { return kCopernicusAttribution; }
    HeightSystem heightSystem() const override { return HeightSystem::egm2008(); }
    std::optional<dem::ViewFrame> wholeView() const override { return std::nullopt; }
    std::optional<dem::PixelSize> pixelSize(GeodeticPoint near) const override;
    Result<std::unique_ptr<dem::TerrainReader>, dem::TerrainReadError> makeReader() override;

    TileStore& store() noexcept { return *store_; }
    // The fallback's tiles, or null when there is no fallback.
    TileStore* fallback() noexcept { return fallback_.get(); }
    // The tile of a cell: the source's, else the fallback's; none for sea.
    std::optional<WorldTile> tileAt(Cell cell) const noexcept;
    // The cells within latitudes south … north and longitudes west … east
    // (degrees) that are read from the fallback, from the south-west.
    std::vector<Cell> fallbackCellsWithin(double south, double west, double north, double east) const;
    // The size and georeferencing of a tile, read from its header once.
    Result<TileInfo, std::string> tileInfo(const WorldTile& tile);
    // GDAL's text with the paths of the tiles of either store shown as
    // their addresses (TileStore::shownGdalText).
    std::string shownGdalText(std::string_view text) const;
    // Ends every fetch under way; later reads fail at once.
    void stop() noexcept
    {
        store_->stop();
        if (fallback_)
            fallback_->stop();
    }

private:
    WorldSource(std::shared_ptr<TileStore> store, std::shared_ptr<TileStore> fallback)
        : store_(std::move(store)), fallback_(std::move(fallback))
    {
    }

    std::shared_ptr<TileStore> store_;
    std::shared_ptr<TileStore> fallback_;  // null for none
    mutable std::mutex mutex_;
    std::map<std::string, TileInfo> infos_;
};

}  // namespace vormelin::world
