// Terrain anywhere: the world mosaic of 1-degree tiles (the Copernicus DEM by
// default) as a terrain source. Elevations are interpolated bilinearly
// between the four nearest pixel centres as for any DEM, also where those lie
// in two or four tiles: around each position the reader lays a GDAL VRT
// mosaic of the tiles there, at the finest pixel size among them. A cell
// whose tile is not listed is sea, 0 m; NoData in a listed tile is no
// terrain. A listed tile that cannot be fetched is an error, never sea.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/Result.h"
#include "earth/dem/TerrainSource.h"
#include "earth/world/TileStore.h"

namespace vormelin::world {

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
    std::string attribution() const override { return kCopernicusAttribution; }
    std::optional<dem::ViewFrame> wholeView() const override { return std::nullopt; }
    std::optional<dem::PixelSize> pixelSize(GeodeticPoint near) const override;
    Result<std::unique_ptr<dem::TerrainReader>, dem::TerrainReadError> makeReader() override;

    TileStore& store() noexcept { return *store_; }
    // The size and georeferencing of a tile, read from its header once.
    Result<TileInfo, std::string> tileInfo(const std::string& tile);
    // Ends every fetch under way; later reads fail at once.
    void stop() noexcept { store_->stop(); }

private:
    explicit WorldSource(std::shared_ptr<TileStore> store) : store_(std::move(store)) {}

    std::shared_ptr<TileStore> store_;
    mutable std::mutex mutex_;
    std::map<std::string, TileInfo> infos_;
};

}  // namespace vormelin::world
