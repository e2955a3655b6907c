#include "earth/world/TileStore.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "earth/dem/GdalSetup.h"
#include "earth/world/CacheRecords.h"
#include "earth/world/HttpFetch.h"
#include "earth/world/wire/ShownText.h"
#include "table/CellText.h"

namespace vormelin::world {
namespace {

constexpr const char* kVsiPrefix = "/vsivormelin/";
constexpr std::size_t kRecentBlocks = 32;

std::string numberText(std::uint64_t value)
{
    return std::to_string(value);
}

// The folder of a source in the cache: its address made safe for a file
// name, and a hash of it, so that two sources never share one.
std::string sourceFolderOf(const std::string& prefix)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : prefix) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::string readable = prefix;
    if (const std::size_t scheme = readable.find("://"); scheme != std::string::npos)
        readable.erase(0, scheme + 3);
    for (char& c : readable)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            c = '_';
    if (readable.size() > 60)
        readable.resize(60);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return readable + "-" + std::string(hex, 8);
}

// The stores GDAL's paths name, by number.
struct Registry {
    std::mutex mutex;
    int next = 1;
    std::map<int, std::weak_ptr<TileStore>> stores;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// A /vsivormelin/ file open for GDAL.
struct OpenTile {
    std::shared_ptr<TileStore> store;
    std::string tile;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    bool atEnd = false;
};

void reportFailure(const std::string& message)
{
    lastTileFailure() = message;
    CPLError(CE_Failure, CPLE_FileIO, "%s", message.c_str());
}

int statTile(void*, const char* path, VSIStatBufL* stat, int flags)
{
    std::string tile;
    const std::shared_ptr<TileStore> store = TileStore::ofPath(path, tile);
    if (!store)
        return -1;
    std::memset(stat, 0, sizeof *stat);
    stat->st_mode = S_IFREG | 0444;
    if (flags & VSI_STAT_SIZE_FLAG) {
        const Result<std::uint64_t, std::string> size = store->tileSize(tile);
        if (!size) {
            if (flags & VSI_STAT_SET_ERROR_FLAG)
                reportFailure(size.error());
            return -1;
        }
        stat->st_size = static_cast<decltype(stat->st_size)>(*size);
    }
    return 0;
}

void* openTile(void*, const char* path, const char* access)
{
    if (!access || std::strchr(access, 'w') || std::strchr(access, 'a') || std::strchr(access, '+'))
        return nullptr;
    std::string tile;
    std::shared_ptr<TileStore> store = TileStore::ofPath(path, tile);
    if (!store)
        return nullptr;
    const Result<std::uint64_t, std::string> size = store->tileSize(tile);
    if (!size) {
        reportFailure(size.error());
        return nullptr;
    }
    return new OpenTile{std::move(store), tile, *size, 0, false};
}

vsi_l_offset tellTile(void* file)
{
    return static_cast<OpenTile*>(file)->position;
}

int seekTile(void* file, vsi_l_offset offset, int whence)
{
    auto* open = static_cast<OpenTile*>(file);
    if (whence == SEEK_SET)
        open->position = offset;
    else if (whence == SEEK_CUR)
        open->position += offset;
    else if (whence == SEEK_END)
        open->position = open->size + offset;
    else
        return -1;
    open->atEnd = false;
    return 0;
}

size_t readTile(void* file, void* buffer, size_t size, size_t count)
{
    auto* open = static_cast<OpenTile*>(file);
    if (size == 0 || count == 0)
        return 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
    const std::uint64_t left = open->position < open->size ? open->size - open->position : 0;
    const std::uint64_t length = std::min(wanted, left);
    if (length < wanted)
        open->atEnd = true;
    if (length == 0)
        return 0;
    const Result<void, std::string> read =
        open->store->read(open->tile, open->position, static_cast<std::size_t>(length), static_cast<char*>(buffer));
    if (!read) {
        reportFailure(read.error());
        return 0;
    }
    open->position += length;
    return static_cast<size_t>(length / size);
}

int endOfTile(void* file)
{
    return static_cast<OpenTile*>(file)->atEnd ? 1 : 0;
}

int closeTile(void* file)
{
    delete static_cast<OpenTile*>(file);
    return 0;
}

// A tile has no side files (.aux.xml, .ovr, .msk): saying so keeps GDAL from
// asking for each of them.
char** noSiblings(void*, const char*)
{
    return static_cast<char**>(CPLCalloc(1, sizeof(char*)));
}

void installFileSystem()
{
    static std::once_flag once;
    std::call_once(once, [] {
        dem::registerGdal();
        VSIFilesystemPluginCallbacksStruct* callbacks = VSIAllocFilesystemPluginCallbacksStruct();
        callbacks->stat = statTile;
        callbacks->open = openTile;
        callbacks->tell = tellTile;
        callbacks->seek = seekTile;
        callbacks->read = readTile;
        callbacks->eof = endOfTile;
        callbacks->close = closeTile;
        callbacks->sibling_files = noSiblings;
        VSIInstallPluginHandler(kVsiPrefix, callbacks);
        VSIFreeFilesystemPluginCallbacksStruct(callbacks);
    });
}

std::uint32_t blockBytesOf(const WorldOptions& options)
{
    return std::max<std::uint32_t>(options.blockBytes, 512);
}

std::string trimmedPrefix(std::string prefix)
{
    while (!prefix.empty() && (prefix.back() == '/' || prefix.back() == ' '))
        prefix.pop_back();
    return prefix;
}

}  // namespace

std::string defaultFallbackPrefix(std::string_view prefix)
{
    return trimmedPrefix(std::string(prefix)) == kDefaultWorldPrefix ? std::string(kDefaultFallbackPrefix)
                                                                      : std::string();
}

std::string defaultWorldPrefix()
{
    const char* given = std::getenv("VORMELIN_WORLD_PREFIX");
    return given && *given ? std::string(given) : std::string(kDefaultWorldPrefix);
}

std::string& lastTileFailure()
{
    thread_local std::string failure;
    return failure;
}

dem::UnreadPart::Kind& lastTileFailureKind()
{
    thread_local dem::UnreadPart::Kind kind = dem::UnreadPart::Kind::other;
    return kind;
}

namespace {

dem::UnreadPart::Kind kindOf(const HttpFailure& failure)
{
    using Kind = dem::UnreadPart::Kind;
    if (failure.status == 404 || failure.status == 410)
        return Kind::missing;
    if (failure.timedOut)
        return Kind::timeout;
    switch (failure.kind) {
    case HttpFailureKind::network: return Kind::network;
    case HttpFailureKind::redirect: return Kind::refused;
    case HttpFailureKind::status: return failure.transient || failure.status >= 500 ? Kind::failing : Kind::refused;
    case HttpFailureKind::answer:
    case HttpFailureKind::tooLong: return Kind::failing;
    case HttpFailureKind::stopped: break;
    }
    return Kind::other;
}

}  // namespace

TileStore::TileStore(const WorldOptions& options, std::shared_ptr<BlockCache> cache)
    : prefix_(trimmedPrefix(options.prefix)),
      sourceFolder_(sourceFolderOf(prefix_)),
      blockBytes_(blockBytesOf(options)),
      cache_(std::move(cache)),
      stopped_(options.stop ? options.stop : std::make_shared<std::atomic<bool>>(false))
{
}

TileStore::~TileStore()
{
    const std::lock_guard lock(registry().mutex);
    registry().stores.erase(id_);
}

Result<std::shared_ptr<TileStore>, std::string> TileStore::open(const WorldOptions& options,
                                                                std::shared_ptr<BlockCache> shared)
{
    installFileSystem();
    if (trimmedPrefix(options.prefix).empty())
        return fail(std::string("the world terrain needs the address of its tiles (a URL prefix)"));
    if (!shared) {
        std::filesystem::path folder = options.cacheFolder;
        if (folder.empty()) {
            Result<std::filesystem::path, std::string> chosen = defaultCacheFolder();
            if (!chosen)
                return fail(std::move(chosen).error());
            folder = *chosen;
        }
        Result<std::unique_ptr<BlockCache>, CacheError> cache =
            BlockCache::open(folder, options.cacheBytes, blockBytesOf(options));
        if (!cache)
            return fail(std::move(cache).error().message);
        shared = std::move(*cache);
    }
    std::shared_ptr<TileStore> store(new TileStore(options, std::move(shared)));

    const std::string listName = store->sourceFolder_ + "/tileList.txt";
    const std::string listUrl = store->prefix_ + "/tileList.txt";
    std::optional<std::string> text = store->cache_->readFile(listName, kTileListBytes);
    Result<TileList, std::string> list = text ? TileList::parse(*text, listUrl) : fail(std::string());
    // A kept list that does not read as one was damaged on disk: fetched again.
    if (!list) {
        Result<HttpReply, HttpFailure> reply = httpGet(listUrl, std::nullopt, store->stopped_.get(), kTileListBytes);
        if (!reply && reply.error().kind == HttpFailureKind::tooLong)
            return fail(listUrl + " is not a list of terrain tiles: " + reply.error().reason
                        + " (the list of the Copernicus DEM is about 1.5 MB); check the address of the world terrain");
        if (!reply)
            return fail("cannot reach the world terrain at " + store->prefix_ + ": fetching " + listUrl + " failed ("
                        + reply.error().reason + ")"
                        + (reply.error().kind == HttpFailureKind::network ? "; check the network connection, or open a DEM instead"
                           : reply.error().transient ? "; the server is busy or failing: try again later, or open a DEM instead"
                                                     : "; check the address of the world terrain, or open a DEM instead"));
        text = std::move(reply->body);
        list = TileList::parse(*text, listUrl);
        if (!list)
            return fail(std::move(list).error());
        // Kept only once it reads as a list: a wrong answer is not remembered.
        Result<void, CacheError> kept = store->cache_->writeFile(listName, *text);
        if (!kept)
            return fail(std::move(kept).error().message);
    }
    store->tiles_ = std::move(*list);

    const std::lock_guard lock(registry().mutex);
    store->id_ = registry().next++;
    registry().stores[store->id_] = store;
    return store;
}

std::shared_ptr<TileStore> TileStore::ofPath(const std::string& path, std::string& tile)
{
    // /vsivormelin/<id>/<tile>/<tile>.tif; GDAL hands its file system the
    // part after the prefix.
    const std::size_t prefixLength = path.compare(0, std::strlen(kVsiPrefix), kVsiPrefix) == 0 ? std::strlen(kVsiPrefix) : 0;
    const std::size_t slash = path.find('/', prefixLength);
    if (slash == std::string::npos)
        return nullptr;
    const int id = std::atoi(path.substr(prefixLength, slash - prefixLength).c_str());
    const std::size_t second = path.find('/', slash + 1);
    if (second == std::string::npos)
        return nullptr;
    tile = path.substr(slash + 1, second - slash - 1);
    if (path.substr(second + 1) != tile + ".tif")
        return nullptr;
    std::shared_ptr<TileStore> store;
    {
        const std::lock_guard lock(registry().mutex);
        const auto found = registry().stores.find(id);
        if (found != registry().stores.end())
            store = found->second.lock();
    }
    const std::optional<Cell> cell = cellOfTileName(tile);
    if (!store || !cell || !store->tiles_.tileOf(*cell) || *store->tiles_.tileOf(*cell) != tile)
        return nullptr;
    return store;
}

std::string TileStore::tileUrl(const std::string& tile) const
{
    return prefix_ + "/" + tile + "/" + tile + ".tif";
}

std::string TileStore::gdalPath(const std::string& tile) const
{
    return std::string(kVsiPrefix) + std::to_string(id_) + "/" + tile + "/" + tile + ".tif";
}

std::string TileStore::shownGdalText(std::string_view text) const
{
    const std::string own = std::string(kVsiPrefix) + std::to_string(id_) + "/";
    std::string named;
    for (std::size_t at = 0;;) {
        const std::size_t path = text.find(own, at);
        if (path == std::string_view::npos) {
            named.append(text.substr(at));
            break;
        }
        named.append(text.substr(at, path - at));
        // <tile>/<tile>.tif after the store's part; a tile name has no '/'.
        const std::size_t nameAt = path + own.size();
        const std::size_t slash = text.find('/', nameAt);
        const std::string_view tile = text.substr(nameAt, slash == std::string_view::npos ? 0 : slash - nameAt);
        const std::string file = "/" + std::string(tile) + ".tif";
        if (!tile.empty() && text.substr(slash, file.size()) == file) {
            named += tileUrl(std::string(tile));
            at = slash + file.size();
        } else {
            named.append(own);
            at = nameAt;
        }
    }
    return shownText(named, 400);
}

std::string TileStore::blockName(const std::string& tile, std::uint64_t block) const
{
    return sourceFolder_ + "/" + tile + "/" + numberText(block);
}

std::string TileStore::tooLong(const std::string& tile, std::uint64_t bytes) const
{
    return "the world terrain tile " + tile + " at " + tileUrl(tile) + " cannot be read: the server says it is "
        + numberText(bytes) + " bytes long, and a terrain tile is at most " + numberText(kMaxTileBytes >> 30)
        + " GiB; check the address of the world terrain (--world PREFIX)";
}

std::string TileStore::fetchFailure(const std::string& tile, const HttpFailure& failure) const
{
    lastTileFailureKind() = *stopped_ ? dem::UnreadPart::Kind::other : kindOf(failure);
    if (*stopped_)
        return "reading the world terrain tile " + tile + " was stopped";
    if (failure.status == 404 || failure.status == 410)
        return "the world terrain tile " + tile + " is missing on the server: " + tileUrl(tile) + " answered "
            + failure.reason + " (not found), though the source's tile list names it; the source is incomplete: "
              "sample elsewhere, or use another source or a DEM";
    const std::string what = failure.kind == HttpFailureKind::network
        ? "; check the network connection (places already seen work without it)"
        : failure.transient ? "; the server is busy or failing: try again later (places already seen work without it)"
                            : "; the server does not serve the tile as a world terrain source must";
    return "cannot fetch the world terrain tile " + tile + " from " + tileUrl(tile) + ": " + failure.reason + what;
}

Result<std::uint64_t, std::string> TileStore::tileSize(const std::string& tile)
{
    Result<TileState, std::string> state = tileState(tile);
    if (!state)
        return fail(std::move(state).error());
    return state->size;
}

Result<TileStore::TileState, std::string> TileStore::tileState(const std::string& tile)
{
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = states_.find(tile); known != states_.end())
            return known->second;
    }
    const std::string stateName = sourceFolder_ + "/" + tile + "/size";
    // A size file that is not exactly one the cache writes is a miss.
    if (const std::optional<std::string> kept = cache_->readFile(stateName, kMaxSizeRecordBytes))
        if (std::optional<TileRecord> record = parseSizeRecord(*kept)) {
            const TileState state{record->bytes, std::move(record->version), true};
            const std::lock_guard lock(mutex_);
            return states_.emplace(tile, state).first->second;
        }
    if (std::optional<Missed> missed = findMissed(missedTiles_, tile)) {
        lastTileFailureKind() = missed->kind;
        return fail(std::move(missed->reason));
    }
    // The first block tells the length and version of the tile, and is kept.
    if (*stopped_)
        return fail(fetchFailure(tile, HttpFailure{"stopped", 0, HttpFailureKind::stopped, false}));
    return takeFirstBlock(tile, httpGet(tileUrl(tile), ByteRange{0, blockBytes_ - 1u}, stopped_.get()));
}

Result<TileStore::TileState, std::string> TileStore::takeFirstBlock(const std::string& tile,
                                                                    Result<HttpReply, HttpFailure> reply)
{
    if (!reply)
        return fail(fetchFailure(tile, reply.error()));
    ++fetchCount_;
    fetchedBytes_ += reply->body.size();
    if (!reply->totalSize || *reply->totalSize == 0)
        return fail(fetchFailure(
            tile, HttpFailure{"the server did not say how long the tile is", 0, HttpFailureKind::answer, false}));
    if (*reply->totalSize > kMaxTileBytes)
        return fail(tooLong(tile, *reply->totalSize));
    const TileState state{*reply->totalSize, keepableVersion(reply->version) ? reply->version : std::string(), false};
    if (reply->body.size() == std::min<std::uint64_t>(blockBytes_, state.size)) {
        Result<void, CacheError> kept = cache_->writeBlock(blockName(tile, 0), reply->body);
        if (!kept)
            return fail(std::move(kept).error().message);
        keepRecent(blockName(tile, 0), reply->body);
    }
    const std::string stateName = sourceFolder_ + "/" + tile + "/size";
    Result<void, CacheError> kept = cache_->writeFile(stateName, sizeRecord(state.size, state.version));
    if (!kept)
        return fail(std::move(kept).error().message);
    const std::lock_guard lock(mutex_);
    states_[tile] = state;
    return state;
}

void TileStore::learnSizes(std::span<const std::string> tiles)
{
    std::vector<std::string> unknown;
    for (const std::string& tile : tiles) {
        {
            const std::lock_guard lock(mutex_);
            if (states_.count(tile))
                continue;
        }
        if (std::find(unknown.begin(), unknown.end(), tile) != unknown.end())
            continue;
        // The size file answers where it is whole.
        const std::string stateName = sourceFolder_ + "/" + tile + "/size";
        if (const std::optional<std::string> kept = cache_->readFile(stateName, kMaxSizeRecordBytes))
            if (parseSizeRecord(*kept)) {
                (void)tileState(tile);
                continue;
            }
        unknown.push_back(tile);
    }
    if (unknown.empty() || *stopped_)
        return;
    std::vector<HttpRequest> requests;
    for (const std::string& tile : unknown)
        requests.push_back({tileUrl(tile), ByteRange{0, blockBytes_ - 1u}, kWholeFileBytes});
    // A tile that cannot be fetched is left for its read to say why.
    const dem::UnreadPart::Kind kind = lastTileFailureKind();
    httpGetEach(requests, [&](std::size_t k, Result<HttpReply, HttpFailure> reply) {
        Result<TileState, std::string> state = takeFirstBlock(unknown[k], std::move(reply));
        const std::lock_guard lock(mutex_);
        missedTiles_.erase(unknown[k]);
        if (!state) {
            missedTiles_[unknown[k]] = Missed{std::move(state).error(), lastTileFailureKind(),
                                             std::chrono::steady_clock::now()};
        }
    }, stopped_.get());
    lastTileFailureKind() = kind;
}

std::optional<TileStore::Missed> TileStore::findMissed(std::unordered_map<std::string, Missed>& missed,
                                                       const std::string& name)
{
    const std::lock_guard lock(mutex_);
    const auto found = missed.find(name);
    if (found == missed.end())
        return std::nullopt;
    if (std::chrono::steady_clock::now() - found->second.at > std::chrono::seconds(30)) {
        missed.erase(found);
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> TileStore::recentBlock(const std::string& name)
{
    const std::lock_guard lock(mutex_);
    const auto found = recentByName_.find(name);
    if (found == recentByName_.end())
        return std::nullopt;
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
}

void TileStore::keepRecent(const std::string& name, const std::string& bytes)
{
    const std::lock_guard lock(mutex_);
    if (const auto found = recentByName_.find(name); found != recentByName_.end()) {
        recent_.splice(recent_.begin(), recent_, found->second);
        return;
    }
    recent_.emplace_front(name, bytes);
    recentByName_[name] = recent_.begin();
    if (recent_.size() > kRecentBlocks) {
        recentByName_.erase(recent_.back().first);
        recent_.pop_back();
    }
}

void TileStore::dropTile(const std::string& tile)
{
    cache_->forget(sourceFolder_ + "/" + tile);
    const std::string prefix = sourceFolder_ + "/" + tile + "/";
    const std::lock_guard lock(mutex_);
    states_.erase(tile);
    for (auto kept = recent_.begin(); kept != recent_.end();) {
        if (kept->first.compare(0, prefix.size(), prefix) == 0) {
            recentByName_.erase(kept->first);
            kept = recent_.erase(kept);
        } else {
            ++kept;
        }
    }
}

Result<void, std::string> TileStore::fetchBlocks(const std::string& tile, const TileState& state, std::uint64_t first,
                                                 std::uint64_t last,
                                                 std::unordered_map<std::uint64_t, std::string>& blocks, bool& stale)
{
    if (*stopped_)
        return fail(fetchFailure(tile, HttpFailure{"stopped", 0, HttpFailureKind::stopped, false}));
    const std::uint64_t from = first * blockBytes_;
    const std::uint64_t to = std::min(state.size, (last + 1) * blockBytes_) - 1;
    return takeBlocks(tile, state, first, last, httpGet(tileUrl(tile), ByteRange{from, to}, stopped_.get()), &blocks,
                      stale);
}

Result<void, std::string> TileStore::takeBlocks(const std::string& tile, const TileState& state, std::uint64_t first,
                                                std::uint64_t last, Result<HttpReply, HttpFailure> reply,
                                                std::unordered_map<std::uint64_t, std::string>* blocks, bool& stale)
{
    const std::uint64_t from = first * blockBytes_;
    // Past the end of a tile the size file made too long: the file was stale.
    if (!reply && reply.error().status == 416 && state.fromCache) {
        dropTile(tile);
        stale = true;
        return {};
    }
    if (!reply)
        return fail(fetchFailure(tile, reply.error()));
    ++fetchCount_;
    fetchedBytes_ += reply->body.size();
    if ((reply->totalSize && *reply->totalSize != state.size)
        || (!state.version.empty() && !reply->version.empty() && reply->version != state.version)) {
        // The tile is not the one the cache's blocks belong to: what the
        // cache holds of it is dropped.
        dropTile(tile);
        // Known from the size file only, it was stale (or damaged): read again.
        if (state.fromCache) {
            stale = true;
            return {};
        }
        return fail("the world terrain tile " + tile + " at " + tileUrl(tile)
                    + " changed on the server while it was read; what was kept of it is dropped: show the view "
                      "again");
    }
    if (state.fromCache) {
        // The server agrees with the size file: later fetches need not doubt it.
        const std::lock_guard lock(mutex_);
        if (const auto known = states_.find(tile); known != states_.end())
            known->second.fromCache = false;
    }
    for (std::uint64_t block = first; block <= last; ++block) {
        const std::uint64_t offset = block * blockBytes_ - from;
        std::string bytes = reply->body.substr(static_cast<std::size_t>(offset), blockBytes_);
        Result<void, CacheError> kept = cache_->writeBlock(blockName(tile, block), bytes);
        if (!kept)
            return fail(std::move(kept).error().message);
        if (blocks) {
            keepRecent(blockName(tile, block), bytes);
            (*blocks)[block] = std::move(bytes);
        }
    }
    return {};
}

void TileStore::prefetch(std::span<const TileRange> ranges)
{
    if (*stopped_)
        return;
    // The blocks wanted, by tile, in the order first asked for.
    std::vector<std::pair<std::string, std::set<std::uint64_t>>> wanted;
    for (const TileRange& range : ranges) {
        if (range.length == 0)
            continue;
        auto found =
            std::find_if(wanted.begin(), wanted.end(), [&](const auto& tile) { return tile.first == range.tile; });
        if (found == wanted.end()) {
            wanted.emplace_back(range.tile, std::set<std::uint64_t>());
            found = wanted.end() - 1;
        }
        const std::uint64_t last = (range.offset + range.length - 1) / blockBytes_;
        for (std::uint64_t block = range.offset / blockBytes_; block <= last; ++block)
            found->second.insert(block);
    }
    struct Piece {
        std::size_t tile = 0;  // in wanted
        TileState state;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    std::vector<TileState> states;
    std::vector<std::vector<std::uint64_t>> claimed(wanted.size());
    std::uint64_t missingBlocks = 0;
    const dem::UnreadPart::Kind kind = lastTileFailureKind();
    for (std::size_t t = 0; t < wanted.size(); ++t) {
        Result<TileState, std::string> state = tileState(wanted[t].first);
        states.push_back(state ? *state : TileState{});
        if (!state)
            continue;
        const std::uint64_t blocks = (state->size + blockBytes_ - 1) / blockBytes_;
        const std::lock_guard lock(mutex_);
        for (const std::uint64_t block : wanted[t].second) {
            if (block >= blocks)
                break;
            const std::string name = blockName(wanted[t].first, block);
            const std::uint64_t bytes = std::min<std::uint64_t>(blockBytes_, state->size - block * blockBytes_);
            if (recentByName_.count(name) || cache_->holds(name, bytes) || !inFlight_.insert(name).second)
                continue;
            missedBlocks_.erase(name);
            claimed[t].push_back(block);
            ++missingBlocks;
        }
    }
    lastTileFailureKind() = kind;
    if (missingBlocks == 0)
        return;
    // Runs of blocks that follow each other, cut so that every request in
    // flight has some: a request waits a round trip before its first byte,
    // and a connection sends at its own rate. Two pieces a connection keep
    // the last round short when the pieces come out uneven.
    constexpr std::uint64_t kMostRequestBytes = std::uint64_t{4} << 20;
    const std::uint64_t share = (missingBlocks + 2 * kRequestsInFlight - 1) / (2 * kRequestsInFlight);
    const std::uint64_t pieceBlocks =
        std::clamp<std::uint64_t>(share, 1, std::max<std::uint64_t>(1, kMostRequestBytes / blockBytes_));
    std::vector<Piece> pieces;
    std::vector<HttpRequest> requests;
    for (std::size_t t = 0; t < wanted.size(); ++t) {
        const std::vector<std::uint64_t>& blocks = claimed[t];
        for (std::size_t k = 0; k < blocks.size();) {
            std::size_t end = k + 1;
            while (end < blocks.size() && blocks[end] == blocks[end - 1] + 1 && end - k < pieceBlocks)
                ++end;
            const Piece piece{t, states[t], blocks[k], blocks[end - 1]};
            const std::uint64_t to = std::min(piece.state.size, (piece.last + 1) * blockBytes_) - 1;
            pieces.push_back(piece);
            requests.push_back({tileUrl(wanted[t].first), ByteRange{piece.first * blockBytes_, to}, kWholeFileBytes});
            k = end;
        }
    }
    const auto release = [&](const Piece& piece) {
        {
            const std::lock_guard lock(mutex_);
            for (std::uint64_t block = piece.first; block <= piece.last; ++block)
                inFlight_.erase(blockName(wanted[piece.tile].first, block));
        }
        fetched_.notify_all();
    };
    httpGetEach(requests, [&](std::size_t k, Result<HttpReply, HttpFailure> reply) {
        const Piece& piece = pieces[k];
        bool stale = false;
        // A failure is the read's to report, when it needs the blocks.
        Result<void, std::string> kept = takeBlocks(wanted[piece.tile].first, piece.state, piece.first, piece.last,
                                                    std::move(reply), nullptr, stale);
        if (!kept) {
            const std::lock_guard lock(mutex_);
            for (std::uint64_t block = piece.first; block <= piece.last; ++block)
                missedBlocks_[blockName(wanted[piece.tile].first, block)] = Missed{kept.error(), lastTileFailureKind(),
                                                                             std::chrono::steady_clock::now()};
        }
        release(piece);
    }, stopped_.get());
    lastTileFailureKind() = kind;
}

Result<void, std::string> TileStore::read(const std::string& tile, std::uint64_t offset, std::size_t length, char* out)
{
    if (length == 0)
        return {};
    // Twice at most: once more when the size file turned out stale.
    for (int attempt = 0;; ++attempt) {
        bool stale = false;
        Result<void, std::string> done = readOnce(tile, offset, length, out, stale);
        if (!done || !stale)
            return done;
        if (attempt == 1)
            return fail("the world terrain tile " + tile + " at " + tileUrl(tile)
                        + " changed on the server while it was read; what was kept of it is dropped: show the view "
                          "again");
    }
}

Result<void, std::string> TileStore::readOnce(const std::string& tile, std::uint64_t offset, std::size_t length,
                                              char* out, bool& stale)
{
    Result<TileState, std::string> known = tileState(tile);
    if (!known)
        return fail(std::move(known).error());
    const TileState state = *known;
    if ((offset > state.size || length > state.size - offset) && state.fromCache) {
        // GDAL reads past the end the size file gives: the file was stale.
        dropTile(tile);
        stale = true;
        return {};
    }
    if (offset > state.size || length > state.size - offset)
        return fail("the world terrain tile " + tile + " is " + numberText(state.size) + " bytes long; bytes "
                    + numberText(offset) + " to " + numberText(offset) + " + " + numberText(length)
                    + " were asked for");

    const std::uint64_t first = offset / blockBytes_;
    const std::uint64_t last = (offset + length - 1) / blockBytes_;
    std::unordered_map<std::uint64_t, std::string> blocks;
    std::vector<std::uint64_t> missing;
    for (std::uint64_t block = first; block <= last; ++block) {
        const std::string name = blockName(tile, block);
        std::optional<std::string> bytes = recentBlock(name);
        if (!bytes) {
            bytes = cache_->readBlock(name);
            if (bytes)
                keepRecent(name, *bytes);
        }
        const std::uint64_t expected = std::min<std::uint64_t>(blockBytes_, state.size - block * blockBytes_);
        if (bytes && bytes->size() == expected)
            blocks[block] = std::move(*bytes);
        else
            missing.push_back(block);
    }

    for (const std::uint64_t block : missing)
        if (std::optional<Missed> missed = findMissed(missedBlocks_, blockName(tile, block))) {
            // Fetched ahead and failed: said at once.
            lastTileFailureKind() = missed->kind;
            return fail(std::move(missed->reason));
        }
    while (!missing.empty()) {
        // Claim the missing blocks no other thread is fetching; wait for the others.
        std::vector<std::uint64_t> mine, theirs;
        {
            const std::lock_guard lock(mutex_);
            for (const std::uint64_t block : missing) {
                if (inFlight_.insert(blockName(tile, block)).second)
                    mine.push_back(block);
                else
                    theirs.push_back(block);
            }
        }
        Result<void, std::string> fetched;
        for (std::size_t k = 0; k < mine.size() && fetched && !stale;) {
            std::size_t run = k;
            while (run + 1 < mine.size() && mine[run + 1] == mine[run] + 1)
                ++run;
            fetched = fetchBlocks(tile, state, mine[k], mine[run], blocks, stale);
            k = run + 1;
        }
        {
            const std::lock_guard lock(mutex_);
            for (const std::uint64_t block : mine)
                inFlight_.erase(blockName(tile, block));
        }
        fetched_.notify_all();
        if (!fetched || stale)
            return fetched;
        missing.clear();
        for (const std::uint64_t block : theirs) {
            const std::string name = blockName(tile, block);
            {
                std::unique_lock lock(mutex_);
                fetched_.wait(lock, [&] { return inFlight_.count(name) == 0; });
            }
            std::optional<std::string> bytes = recentBlock(name);
            if (!bytes)
                bytes = cache_->readBlock(name);
            const std::uint64_t expected = std::min<std::uint64_t>(blockBytes_, state.size - block * blockBytes_);
            if (bytes && bytes->size() == expected)
                blocks[block] = std::move(*bytes);
            else
                missing.push_back(block);  // its fetch failed there: try it here
        }
    }

    std::size_t written = 0;
    for (std::uint64_t block = first; block <= last; ++block) {
        const std::string& bytes = blocks[block];
        const std::uint64_t start = block == first ? offset - block * blockBytes_ : 0;
        const std::size_t piece = std::min<std::size_t>(bytes.size() - static_cast<std::size_t>(start), length - written);
        std::memcpy(out + written, bytes.data() + start, piece);
        written += piece;
    }
    return {};
}

}  // namespace vormelin::world
