// The disk cache of world terrain: every piece of a tile that was read, kept
// as a file of its own, so that an area once seen works without the network.
//
//   <folder>/<source>/<tile>/<block number>     a block of a tile's bytes
//   <folder>/<source>/<tile>/size               the tile's length and version
//   <folder>/<source>/tileList.txt              the source's tile list
//
// Files are written whole under a temporary name and renamed into place, and
// every block carries a check sum of its bytes and their count: a download
// cut short, a crash while writing or a damaged file never reads as data.
// Blocks are dropped least recently used first once the folder holds more
// than its limit (files of other programs sharing the folder count too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Result.h"

namespace vormelin::world {

class BlockCache {
public:
    BlockCache(std::filesystem::path folder, std::uint64_t limitBytes);

    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::uint64_t limitBytes() const noexcept { return limitBytes_; }

    // A block's bytes if the cache holds them whole and unchanged; name is
    // its path under the folder ("<source>/<tile>/17").
    std::optional<std::string> readBlock(const std::string& name);
    // Keeps a block, then drops the least recently used ones beyond the limit.
    Result<void, std::string> writeBlock(const std::string& name, std::string_view bytes);

    // A small file that is never dropped (a tile's size, the tile list).
    std::optional<std::string> readFile(const std::string& name) const;
    Result<void, std::string> writeFile(const std::string& name, std::string_view bytes);

    // Drops every file under a folder of the cache (a tile that changed).
    void forget(const std::string& folderName);

    // The bytes of the blocks the cache holds, as far as this program knows.
    std::uint64_t blockBytes();

private:
    struct Entry {
        std::uint64_t bytes = 0;
        std::int64_t lastUse = 0;  // nanoseconds since the epoch
        bool touched = false;      // its time was renewed on disk by this program
    };

    void scanLocked();
    void evictLocked(const std::string& keep);

    std::filesystem::path folder_;
    std::uint64_t limitBytes_;
    std::mutex mutex_;
    bool scanned_ = false;
    std::int64_t lastScan_ = 0;
    std::uint64_t total_ = 0;
    std::unordered_map<std::string, Entry> entries_;
};

// "2G", "500M", "1.5GiB", "800000000": a size in bytes (K, M, G, T are powers
// of 1024); the error says what was wrong.
Result<std::uint64_t, std::string> parseByteSize(std::string_view text);

// $XDG_CACHE_HOME/vormelin/terrain, else ~/.cache/vormelin/terrain.
Result<std::filesystem::path, std::string> defaultCacheFolder();

}  // namespace vormelin::world
