// What the terrain cache writes into its files and reads back from them,
// without any file system: a block file is the block's bytes and a trailer,
// a size file says how long a tile is and which version of it the blocks
// belong to. Reading is strict: anything but exactly what writing makes is
// damaged, so a damaged file is a cache miss (fetched and written again),
// never data, and never a size beyond sense.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vormelin::world {

// A block file ends in 16 bytes: the mark "VMB1", the CRC-32 of the bytes
// before it and their count, both little-endian.
inline constexpr std::size_t kBlockTrailerBytes = 16;

// The trailer written after bytes.
std::string blockTrailer(std::string_view bytes);
// The bytes of a block file, if its trailer matches them.
std::optional<std::string_view> blockPayload(std::string_view file);

// The longest tile the world terrain takes: a tile of one degree is tens of
// megabytes, and the block arithmetic stays far from overflow below this.
inline constexpr std::uint64_t kMaxTileBytes = std::uint64_t{16} << 30;
// The longest version (an ETag) a size file keeps.
inline constexpr std::size_t kMaxVersionBytes = 1024;
// The longest size file that can be one of the cache's.
inline constexpr std::size_t kMaxSizeRecordBytes = 64 + kMaxVersionBytes;

struct TileRecord {
    std::uint64_t bytes = 0;  // 1 … kMaxTileBytes
    std::string version;      // the server's ETag, or empty
};

// "vormelin tile 2\n<bytes>\n<version>\n<check>\n", the check the CRC-32 of
// the lines before it in 8 hexadecimal digits; a version that cannot be kept
// (too long, with a line break or another control character) is left out.
std::string sizeRecord(std::uint64_t bytes, std::string_view version);
// The record of a size file, if it is exactly one sizeRecord writes, or one
// of the form before the check line ("vormelin tile 1\n<bytes>\n<version>\n",
// read as strictly).
std::optional<TileRecord> parseSizeRecord(std::string_view file);

// Whether a server's version can be kept in a size file as it is.
bool keepableVersion(std::string_view version);

}  // namespace vormelin::world
