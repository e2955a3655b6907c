// The disk cache of world terrain: every piece of a tile that was read, kept
// as a file of its own, so that an area once seen works without the network.
//
//   <folder>/CACHEDIR.TAG                       the mark that the folder is the cache's
//   <folder>/<source>/<tile>/<block number>     a block of a tile's bytes
//   <folder>/<source>/<tile>/size               the tile's length and version
//   <folder>/<source>/tileList.txt              the source's tile list
//
// The cache removes only what it wrote: it works in a folder that it made or
// found empty and marked with CACHEDIR.TAG (the Cache Directory Tagging
// convention, so backup programs leave it out, with a line naming Vormelin),
// and there only files of its own names and shapes. A folder holding
// anything else is refused. A folder in the layout the cache had before it
// was marked (the source, tile and block names above and nothing else) is
// taken over: marked, then used. Below the folder nothing is followed
// through a symbolic link, and a FIFO, device or socket is never opened or
// removed (see CacheFiles.h).
//
// Files are written whole under a temporary name and renamed into place, and
// every block carries a check sum of its bytes and their count: a download
// cut short, a crash while writing or a damaged file never reads as data.
// Blocks are dropped least recently used first, before a block is written,
// so that the folder never holds more than its limit of blocks (at least
// the one being written).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Result.h"

namespace vormelin::world {

struct CacheError {
    enum class Kind {
        notACache,  // the folder holds files that are not the cache's
        diskFull,   // no room for a block even with the cache's own old blocks gone
        unusable,   // the system refused to read or write the folder
    };
    Kind kind = Kind::unusable;
    std::string message;  // names the folder or file, why, and what to do
};

class BlockCache {
public:
    // The cache in folder, which may not exist yet (it is made at the first
    // write); blocks are files of at most largestBlock bytes and a trailer.
    static Result<std::unique_ptr<BlockCache>, CacheError> open(std::filesystem::path folder,
                                                                std::uint64_t limitBytes,
                                                                std::uint64_t largestBlock);
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::uint64_t limitBytes() const noexcept { return limitBytes_; }

    // A block's bytes if the cache holds them whole and unchanged; name is
    // its path under the folder ("<source>/<tile>/17").
    std::optional<std::string> readBlock(const std::string& name);
    // Whether a block file of the name is there with the length of a block
    // of bytes, without reading it (whether its bytes are whole is for
    // readBlock to say).
    bool holds(const std::string& name, std::uint64_t bytes) const;
    // Drops the least recently used blocks to make room, then keeps this one.
    // Where something that is not the cache's file is in its place (a link,
    // a FIFO), it is left there and the block is not kept.
    Result<void, CacheError> writeBlock(const std::string& name, std::string_view bytes);

    // A small file that is never dropped (a tile's size, the tile list): its
    // bytes if it is a regular file of at most maxBytes.
    std::optional<std::string> readFile(const std::string& name, std::uint64_t maxBytes) const;
    Result<void, CacheError> writeFile(const std::string& name, std::string_view bytes);

    // Drops the cache's files of a tile ("<source>/<tile>": one that changed).
    void forget(const std::string& tileFolder);

    // The bytes of the blocks the cache holds, as far as this program knows.
    std::uint64_t blockBytes();

private:
    struct Entry {
        std::uint64_t bytes = 0;
        std::int64_t lastUse = 0;  // nanoseconds since 1970
        bool touched = false;      // its time was renewed on disk by this program
        bool writing = false;      // counted, and on its way to the disk
    };

    BlockCache(std::filesystem::path folder, std::uint64_t limitBytes, std::uint64_t largestBlock);
    Result<void, CacheError> claimLocked(bool create);
    Result<bool, CacheError> writeAtomically(const std::string& name, std::string_view first,
                                             std::string_view second);
    void dropLocked(const std::string& name);
    void scanLocked();
    void evictLocked(const std::string& keep);

    std::filesystem::path folder_;
    std::uint64_t limitBytes_;
    std::uint64_t largestBlock_;
    std::mutex mutex_;
    bool claimed_ = false;  // the folder holds the mark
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
