// The bytes of one world terrain source's tiles: from the disk cache where
// it holds them, else fetched (in blocks, by HTTP range requests) and kept
// there. GDAL reads the tiles through it as /vsivormelin/<store>/<tile>/<tile>.tif.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>

#include "base/Result.h"
#include "earth/dem/TerrainSource.h"
#include "earth/world/BlockCache.h"
#include "earth/world/HttpFetch.h"
#include "earth/world/wire/HttpAnswer.h"
#include "earth/world/wire/TileList.h"

namespace vormelin::world {

// The public Copernicus DEM GLO-30 bucket, over HTTPS; GLO-90 is the same
// with copernicus-dem-90m. The one place these addresses are written.
inline constexpr const char* kDefaultWorldPrefix = "https://copernicus-dem-30m.s3.amazonaws.com";
// Where a cell that GLO-30 leaves out is read from by default: GLO-90 covers
// the areas whose 30 m tiles are not released.
inline constexpr const char* kDefaultFallbackPrefix = "https://copernicus-dem-90m.s3.amazonaws.com";
// The credit the Copernicus DEM licence asks for wherever its data is shown,
// in the licence's words.
inline constexpr const char* kCopernicusAttribution =
    "© DLR e.V. 2010-2014 and © Airbus Defence and Space GmbH 2014-2018 provided under COPERNICUS by the "
    "European Union and ESA; all rights reserved";

// The fallback of a source when none is given: GLO-90 behind the default
// GLO-30 (in any spelling of its address), none (empty) behind another.
std::string defaultFallbackPrefix(std::string_view prefix);

// The prefix used when none is given: $VORMELIN_WORLD_PREFIX if set (a
// mirror, GLO-90), else kDefaultWorldPrefix.
std::string defaultWorldPrefix();

inline constexpr std::uint64_t kDefaultCacheBytes = std::uint64_t{2} << 30;
inline constexpr std::uint32_t kDefaultBlockBytes = 64 * 1024;

struct WorldOptions {
    std::string prefix = defaultWorldPrefix();
    // The source a cell missing from prefix's list is read from; empty for
    // none (such a cell is sea).
    std::string fallbackPrefix;
    std::filesystem::path cacheFolder;  // empty: defaultCacheFolder()
    std::uint64_t cacheBytes = kDefaultCacheBytes;
    std::uint32_t blockBytes = kDefaultBlockBytes;  // the piece fetched and kept at once
    // Set to end every fetch of the sources opened with these options (the
    // program ends); none: each source has a flag of its own.
    std::shared_ptr<std::atomic<bool>> stop;
};

// Bytes offset … offset + length − 1 of a tile.
struct TileRange {
    std::string tile;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class TileStore : public std::enable_shared_from_this<TileStore> {
public:
    // Reads the tile list of options.prefix, from the cache when it holds
    // it, else from the prefix (and keeps it); the tiles are kept in cache
    // when one is given (a source and its fallback share one), else in the
    // options' own. The error says what could not be reached or read.
    static Result<std::shared_ptr<TileStore>, std::string> open(const WorldOptions& options,
                                                               std::shared_ptr<BlockCache> cache = nullptr);
    ~TileStore();
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    const std::string& prefix() const noexcept { return prefix_; }
    const TileList& tiles() const noexcept { return tiles_; }
    BlockCache& cache() noexcept { return *cache_; }
    const std::shared_ptr<BlockCache>& sharedCache() const noexcept { return cache_; }
    // P/NAME/NAME.tif
    std::string tileUrl(const std::string& tile) const;
    // The path GDAL opens the tile by.
    std::string gdalPath(const std::string& tile) const;
    // GDAL's text (a reason, a message) as a message shows it: the paths
    // of this store's tiles as their addresses, and escaped (shownText).
    std::string shownGdalText(std::string_view text) const;

    // A tile's length in bytes; fetches its first block when the cache does
    // not know it.
    Result<std::uint64_t, std::string> tileSize(const std::string& tile);
    // length bytes of a tile from offset into out; the error names the tile,
    // its address and why it could not be fetched.
    Result<void, std::string> read(const std::string& tile, std::uint64_t offset, std::size_t length, char* out);

    // Learns the length of each tile the cache does not know yet, by
    // fetching their first blocks at once.
    void learnSizes(std::span<const std::string> tiles);
    // Fetches what the cache does not hold of these ranges, many requests
    // in flight at once (httpGetEach): the missing blocks of a tile that
    // follow each other go as one request, cut into pieces only as far as
    // that keeps every connection busy, and blocks another thread is
    // fetching are left to it. Returns once every request has ended. What
    // could not be fetched (after the retries of the network limits) is
    // remembered for half a minute, or until it is fetched ahead again: a
    // read that needs it meanwhile fails at once with the same reason rather
    // than waiting for the server again.
    void prefetch(std::span<const TileRange> ranges);

    // Every fetch under way ends, and every later one fails at once.
    void stop() noexcept { *stopped_ = true; }

    // Bytes and requests fetched over the network so far.
    std::uint64_t fetchedBytes() const noexcept { return fetchedBytes_; }
    std::uint64_t fetchCount() const noexcept { return fetchCount_; }

    // The store behind a /vsivormelin/ path, with the tile it names.
    static std::shared_ptr<TileStore> ofPath(const std::string& path, std::string& tile);

private:
    struct TileState {
        std::uint64_t size = 0;
        std::string version;
        bool fromCache = false;  // read from the size file, not yet confirmed by the server this run
    };

    TileStore(const WorldOptions& options, std::shared_ptr<BlockCache> cache);
    std::string blockName(const std::string& tile, std::uint64_t block) const;
    std::string fetchFailure(const std::string& tile, const HttpFailure& failure) const;
    Result<TileState, std::string> tileState(const std::string& tile);
    // The state a tile's first block (or the failure to fetch it) tells; the
    // block is kept.
    Result<TileState, std::string> takeFirstBlock(const std::string& tile, Result<HttpReply, HttpFailure> reply);
    // Keeps blocks first … last of a tile from the reply to their request,
    // and puts them in blocks when it is given.
    Result<void, std::string> takeBlocks(const std::string& tile, const TileState& state, std::uint64_t first,
                                         std::uint64_t last, Result<HttpReply, HttpFailure> reply,
                                         std::unordered_map<std::uint64_t, std::string>* blocks, bool& stale);
    // Fetches blocks first … last of a tile and keeps them; fills blocks.
    // stale: the state came from the size file and the server's tile is
    // another; what was kept of it is dropped, and nothing is filled.
    Result<void, std::string> fetchBlocks(const std::string& tile, const TileState& state, std::uint64_t first,
                                          std::uint64_t last, std::unordered_map<std::uint64_t, std::string>& blocks,
                                          bool& stale);
    Result<void, std::string> readOnce(const std::string& tile, std::uint64_t offset, std::size_t length, char* out,
                                       bool& stale);
    std::string tooLong(const std::string& tile, std::uint64_t bytes) const;
    // Forgets all that is known and kept of a tile.
    void dropTile(const std::string& tile);
    std::optional<std::string> recentBlock(const std::string& name);
    void keepRecent(const std::string& name, const std::string& bytes);

    std::string prefix_;
    std::string sourceFolder_;  // under the cache folder
    std::uint32_t blockBytes_;
    int id_ = 0;
    std::shared_ptr<BlockCache> cache_;
    TileList tiles_;
    std::shared_ptr<std::atomic<bool>> stopped_;
    std::atomic<std::uint64_t> fetchedBytes_{0};
    std::atomic<std::uint64_t> fetchCount_{0};

    std::mutex mutex_;
    std::condition_variable fetched_;
    std::set<std::string> inFlight_;  // block names being fetched
    struct Missed {
        std::string reason;
        dem::UnreadPart::Kind kind = dem::UnreadPart::Kind::other;
        std::chrono::steady_clock::time_point at;  // older than half a minute, it is forgotten
    };
    // What fetching ahead could not fetch, by block name, and by tile for
    // their first blocks.
    std::unordered_map<std::string, Missed> missedBlocks_;
    std::unordered_map<std::string, Missed> missedTiles_;
    // The failure remembered under name, while it is fresh.
    std::optional<Missed> findMissed(std::unordered_map<std::string, Missed>& missed, const std::string& name);
    std::unordered_map<std::string, TileState> states_;
    std::list<std::pair<std::string, std::string>> recent_;  // the blocks read last, newest first
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> recentByName_;
};

// Why the last read of a /vsivormelin/ file on this thread failed, for the
// message that replaces GDAL's own; empty when none did since the last clear.
std::string& lastTileFailure();
// Its kind, set with it.
dem::UnreadPart::Kind& lastTileFailureKind();

}  // namespace vormelin::world
