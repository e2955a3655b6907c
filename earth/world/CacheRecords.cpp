#include "earth/world/CacheRecords.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vormelin::world {
namespace {

constexpr char kMark[4] = {'V', 'M', 'B', '1'};
constexpr std::string_view kSizeHead = "vormelin tile 2\n";
constexpr std::string_view kOldSizeHead = "vormelin tile 1\n";

std::uint32_t checksum(std::string_view bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const uInt piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

void putLittleEndian(char* out, std::uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out[k] = static_cast<char>((value >> (8 * k)) & 0xff);
}

std::uint64_t getLittleEndian(const char* in, int bytes)
{
    std::uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char>(in[k]);
    return value;
}

std::string checkText(std::string_view lines)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(checksum(lines)));
    return std::string(text, 8);
}

}  // namespace

std::string blockTrailer(std::string_view bytes)
{
    char trailer[kBlockTrailerBytes];
    std::memcpy(trailer, kMark, sizeof kMark);
    putLittleEndian(trailer + 4, checksum(bytes), 4);
    putLittleEndian(trailer + 8, bytes.size(), 8);
    return std::string(trailer, kBlockTrailerBytes);
}

std::optional<std::string_view> blockPayload(std::string_view file)
{
    if (file.size() < kBlockTrailerBytes)
        return std::nullopt;
    const std::string_view payload = file.substr(0, file.size() - kBlockTrailerBytes);
    const char* trailer = file.data() + payload.size();
    if (std::memcmp(trailer, kMark, sizeof kMark) != 0 || getLittleEndian(trailer + 8, 8) != payload.size()
        || getLittleEndian(trailer + 4, 4) != checksum(payload))
        return std::nullopt;
    return payload;
}

bool keepableVersion(std::string_view version)
{
    return version.size() <= kMaxVersionBytes
        && std::none_of(version.begin(), version.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string sizeRecord(std::uint64_t bytes, std::string_view version)
{
    std::string record(kSizeHead);
    record += std::to_string(bytes);
    record += '\n';
    if (keepableVersion(version))
        record += version;
    record += '\n';
    record += checkText(record);
    record += '\n';
    return record;
}

namespace {

// "<bytes>\n<version>\n" after the head: digits only, no sign, no leading
// zero, no exponent, and at most the digits of kMaxTileBytes, so the value
// cannot overflow.
std::optional<TileRecord> parseSizeLines(std::string_view lines)
{
    const std::size_t sizeEnd = lines.find('\n');
    if (sizeEnd == std::string_view::npos || sizeEnd == 0 || sizeEnd > 11 || lines[0] == '0')
        return std::nullopt;
    TileRecord record;
    for (std::size_t k = 0; k < sizeEnd; ++k) {
        if (lines[k] < '0' || lines[k] > '9')
            return std::nullopt;
        record.bytes = record.bytes * 10 + static_cast<std::uint64_t>(lines[k] - '0');
    }
    if (record.bytes > kMaxTileBytes)
        return std::nullopt;
    const std::string_view rest = lines.substr(sizeEnd + 1);
    if (rest.empty() || rest.back() != '\n')
        return std::nullopt;
    const std::string_view version = rest.substr(0, rest.size() - 1);
    if (!keepableVersion(version))
        return std::nullopt;
    record.version = std::string(version);
    return record;
}

}  // namespace

std::optional<TileRecord> parseSizeRecord(std::string_view file)
{
    if (file.size() > kMaxSizeRecordBytes)
        return std::nullopt;
    // The form before the check line, of caches written before it.
    if (file.substr(0, kOldSizeHead.size()) == kOldSizeHead)
        return parseSizeLines(file.substr(kOldSizeHead.size()));
    // The check line first: 8 hexadecimal digits of the lines before it.
    if (file.size() < kSizeHead.size() + 9 || file.back() != '\n' || file.substr(0, kSizeHead.size()) != kSizeHead)
        return std::nullopt;
    const std::string_view lines = file.substr(0, file.size() - 9);
    if (lines.back() != '\n' || file.substr(lines.size(), 8) != checkText(lines))
        return std::nullopt;
    return parseSizeLines(lines.substr(kSizeHead.size()));
}

}  // namespace vormelin::world
