#include "earth/world/BlockCache.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "table/CellText.h"

#ifdef _WIN32
#include <process.h>
#define VORMELIN_GETPID _getpid
#else
#include <unistd.h>
#define VORMELIN_GETPID getpid
#endif

namespace vormelin::world {
namespace {

namespace fs = std::filesystem;

// A block file ends in 16 bytes: the mark, the CRC-32 of the bytes before it
// and their count, both little-endian.
constexpr char kMark[4] = {'V', 'M', 'B', '1'};
constexpr std::size_t kTrailer = 16;
// Temporaries older than this are left over from a program that ended while
// writing them.
constexpr auto kStaleTemporary = std::chrono::hours(1);
// How often the folder is read again to count what other programs added.
constexpr std::int64_t kRescanNanoseconds = 60'000'000'000;

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(fs::file_time_type::clock::now().time_since_epoch())
        .count();
}

std::int64_t nanosecondsOf(fs::file_time_type time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

bool isBlockName(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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

std::optional<std::string> readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Writes the pieces under a temporary beside path and renames it into place.
Result<void, std::string> writeAtomically(const fs::path& path, std::string_view first, std::string_view second = {})
{
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return fail("cannot make the cache folder " + path.parent_path().string() + ": " + error.message());
    const fs::path temporary = path.string() + ".part-" + std::to_string(VORMELIN_GETPID()) + "-"
        + std::to_string(counter++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(first.data(), static_cast<std::streamsize>(first.size()));
        out.write(second.data(), static_cast<std::streamsize>(second.size()));
        out.close();
        if (!out) {
            const std::string reason = std::strerror(errno);
            fs::remove(temporary, error);
            return fail("cannot write the cache file " + path.string() + ": " + reason
                        + " (is the disk full? --cache DIR puts the cache elsewhere)");
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail("cannot write the cache file " + path.string() + ": " + error.message());
    }
    return {};
}

}  // namespace

BlockCache::BlockCache(std::filesystem::path folder, std::uint64_t limitBytes)
    : folder_(std::move(folder)), limitBytes_(limitBytes)
{
}

std::optional<std::string> BlockCache::readBlock(const std::string& name)
{
    const fs::path path = folder_ / name;
    std::optional<std::string> bytes = readWhole(path);
    if (!bytes)
        return std::nullopt;
    const bool whole = bytes->size() >= kTrailer
        && std::memcmp(bytes->data() + bytes->size() - kTrailer, kMark, sizeof kMark) == 0
        && getLittleEndian(bytes->data() + bytes->size() - 8, 8) == bytes->size() - kTrailer
        && getLittleEndian(bytes->data() + bytes->size() - 12, 4)
            == checksum(std::string_view(*bytes).substr(0, bytes->size() - kTrailer));
    std::error_code error;
    if (!whole) {
        fs::remove(path, error);
        const std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(name); found != entries_.end()) {
            total_ -= found->second.bytes;
            entries_.erase(found);
        }
        return std::nullopt;
    }
    {
        const std::lock_guard lock(mutex_);
        Entry& entry = entries_[name];
        if (entry.bytes == 0) {
            entry.bytes = bytes->size();
            total_ += entry.bytes;
        }
        entry.lastUse = nowNanoseconds();
        if (!entry.touched) {
            // Its use is remembered on disk for the next program, once a run.
            entry.touched = true;
            fs::last_write_time(path, fs::file_time_type::clock::now(), error);
        }
    }
    bytes->resize(bytes->size() - kTrailer);
    return bytes;
}

Result<void, std::string> BlockCache::writeBlock(const std::string& name, std::string_view bytes)
{
    char trailer[kTrailer];
    std::memcpy(trailer, kMark, sizeof kMark);
    putLittleEndian(trailer + 4, checksum(bytes), 4);
    putLittleEndian(trailer + 8, bytes.size(), 8);
    Result<void, std::string> written = writeAtomically(folder_ / name, bytes, std::string_view(trailer, kTrailer));
    if (!written)
        return written;
    const std::lock_guard lock(mutex_);
    if (!scanned_)
        scanLocked();
    Entry& entry = entries_[name];
    total_ -= entry.bytes;
    entry.bytes = bytes.size() + kTrailer;
    entry.lastUse = nowNanoseconds();
    entry.touched = true;
    total_ += entry.bytes;
    if (total_ > limitBytes_)
        evictLocked(name);
    return {};
}

std::optional<std::string> BlockCache::readFile(const std::string& name) const
{
    return readWhole(folder_ / name);
}

Result<void, std::string> BlockCache::writeFile(const std::string& name, std::string_view bytes)
{
    return writeAtomically(folder_ / name, bytes);
}

void BlockCache::forget(const std::string& folderName)
{
    std::error_code error;
    fs::remove_all(folder_ / folderName, error);
    const std::lock_guard lock(mutex_);
    const std::string prefix = folderName + "/";
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->first.compare(0, prefix.size(), prefix) == 0) {
            total_ -= entry->second.bytes;
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::uint64_t BlockCache::blockBytes()
{
    const std::lock_guard lock(mutex_);
    if (!scanned_)
        scanLocked();
    return total_;
}

void BlockCache::scanLocked()
{
    std::unordered_map<std::string, Entry> found;
    std::uint64_t total = 0;
    std::error_code error;
    const auto staleBefore = fs::file_time_type::clock::now() - kStaleTemporary;
    for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const fs::path& path = it->path();
        const std::string file = path.filename().string();
        if (file.find(".part-") != std::string::npos) {
            if (it->last_write_time(error) < staleBefore)
                fs::remove(path, error);
            continue;
        }
        if (!isBlockName(path))
            continue;
        Entry entry;
        entry.bytes = it->file_size(error);
        entry.lastUse = nanosecondsOf(it->last_write_time(error));
        const std::string name = path.lexically_relative(folder_).generic_string();
        if (const auto known = entries_.find(name); known != entries_.end()) {
            entry.touched = known->second.touched;
            entry.lastUse = std::max(entry.lastUse, known->second.lastUse);
        }
        total += entry.bytes;
        found.emplace(name, entry);
    }
    entries_ = std::move(found);
    total_ = total;
    scanned_ = true;
    lastScan_ = nowNanoseconds();
}

void BlockCache::evictLocked(const std::string& keep)
{
    if (nowNanoseconds() - lastScan_ > kRescanNanoseconds)
        scanLocked();
    if (total_ <= limitBytes_)
        return;
    std::vector<std::pair<std::int64_t, std::string>> byAge;
    byAge.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        if (name != keep)
            byAge.emplace_back(entry.lastUse, name);
    std::sort(byAge.begin(), byAge.end());
    std::error_code error;
    for (const auto& [lastUse, name] : byAge) {
        if (total_ <= limitBytes_)
            break;
        fs::remove(folder_ / name, error);
        const auto found = entries_.find(name);
        total_ -= found->second.bytes;
        entries_.erase(found);
    }
}

Result<std::uint64_t, std::string> parseByteSize(std::string_view text)
{
    const std::string given(text);
    std::size_t at = 0;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.'))
        ++at;
    const ParsedNumber number = parseNumber(text.substr(0, at));
    std::string unit(text.substr(at));
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    double factor = 0;
    if (unit.empty() || unit == "B")
        factor = 1;
    else if (unit == "K" || unit == "KB" || unit == "KIB")
        factor = 1024.0;
    else if (unit == "M" || unit == "MB" || unit == "MIB")
        factor = 1024.0 * 1024;
    else if (unit == "G" || unit == "GB" || unit == "GIB")
        factor = 1024.0 * 1024 * 1024;
    else if (unit == "T" || unit == "TB" || unit == "TIB")
        factor = 1024.0 * 1024 * 1024 * 1024;
    if (at == 0 || !number.hadNumber || number.end != at || factor == 0)
        return fail("a size takes a number of bytes with an optional K, M, G or T (powers of 1024), such as 2G "
                    "or 500M, not \"" + given + "\"");
    const double bytes = std::floor(number.value * factor);
    if (!(bytes >= 0) || bytes >= 1.8e19)
        return fail("the size \"" + given + "\" is too large");
    return static_cast<std::uint64_t>(bytes);
}

Result<std::filesystem::path, std::string> defaultCacheFolder()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && *cacheHome && fs::path(cacheHome).is_absolute())
        return fs::path(cacheHome) / "vormelin" / "terrain";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return fs::path(home) / ".cache" / "vormelin" / "terrain";
    return fail(std::string("there is no folder for the terrain cache: neither XDG_CACHE_HOME nor HOME is set; "
                            "give one with --cache DIR"));
}

}  // namespace vormelin::world
