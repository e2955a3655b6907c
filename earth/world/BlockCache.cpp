#include "earth/world/BlockCache.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "earth/world/CacheFiles.h"
#include "earth/world/CacheRecords.h"
#include "earth/world/wire/TileList.h"
#include "table/CellText.h"

namespace vormelin::world {
namespace {

namespace fs = std::filesystem;
using cachefiles::FileFailure;
using cachefiles::FileKind;

// The mark of a folder that is the cache's: the first line is the Cache
// Directory Tagging convention's, the second says whose cache it is.
constexpr std::string_view kMarkName = "CACHEDIR.TAG";
constexpr std::string_view kMarkOwner =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This folder is the terrain cache of Vormelin";
constexpr std::string_view kMarkText =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This folder is the terrain cache of Vormelin (vormelin-earth, vormelin-cli sample --world).\n"
    "# Vormelin removes only what it wrote here; deleting the folder empties the cache.\n";
constexpr std::uint64_t kMaxMarkBytes = 4096;
// Temporaries older than this are left over from a program that ended while
// writing them.
constexpr std::int64_t kStaleTemporaryNanoseconds = 3600'000'000'000;
// How often the folder is read again to count what other programs added.
constexpr std::int64_t kRescanNanoseconds = 60'000'000'000;

bool allDigits(std::string_view text)
{
    return !text.empty() && text.size() <= 20
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<address made safe>-<8 hex digits>", as TileStore names a source.
bool isSourceName(std::string_view name)
{
    if (name.size() < 10 || name.size() > 80 || name[name.size() - 9] != '-')
        return false;
    const auto safe = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_';
    };
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return std::all_of(name.begin(), name.end() - 9, safe) && std::all_of(name.end() - 8, name.end(), hex);
}

bool isTileName(std::string_view name)
{
    return cellOfTileName(name).has_value();
}

// What the cache writes in a folder of each depth: 0 the cache folder, 1 a
// source's, 2 a tile's.
bool isOwnFileName(std::string_view name, int depth)
{
    if (depth == 0)
        return name == kMarkName;
    if (depth == 1)
        return name == "tileList.txt";
    return name == "size" || allDigits(name);
}

bool isOwnFolderName(std::string_view name, int depth)
{
    return depth == 0 ? isSourceName(name) : depth == 1 && isTileName(name);
}

// "<name>.part-<process>-<count>", a temporary of one of the cache's files.
bool isTemporaryName(std::string_view name, int depth)
{
    const std::size_t part = name.rfind(".part-");
    if (part == std::string_view::npos || !isOwnFileName(name.substr(0, part), depth))
        return false;
    const std::string_view number = name.substr(part + 6);
    const std::size_t dash = number.find('-');
    return dash != std::string_view::npos && allDigits(number.substr(0, dash)) && allDigits(number.substr(dash + 1));
}

// A name the cache may be asked to keep: "<source>/tileList.txt",
// "<source>/<tile>/size" or, for a block, "<source>/<tile>/<number>".
bool isKnownName(std::string_view name, bool block)
{
    const std::size_t first = name.find('/');
    if (first == std::string_view::npos || !isSourceName(name.substr(0, first)))
        return false;
    const std::string_view rest = name.substr(first + 1);
    const std::size_t second = rest.find('/');
    if (second == std::string_view::npos)
        return !block && rest == "tileList.txt";
    const std::string_view file = rest.substr(second + 1);
    return isTileName(rest.substr(0, second)) && (block ? allDigits(file) : file == "size");
}

// Walks the folders of the cache's layout below root (those of its names,
// real folders only, never a link), calling visit(path, depth, facts) for
// every entry there, the layout's folders included.
template <typename Visit>
void walkLayout(const fs::path& root, int depth, Visit&& visit)
{
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        const cachefiles::FileFacts facts = cachefiles::lookAt(path);
        if (!visit(path, depth, facts))
            return;
        if (depth < 2 && facts.kind == FileKind::folder && isOwnFolderName(path.filename().string(), depth))
            walkLayout(path, depth + 1, visit);
    }
}

// The first entry below root that the cache would not have written, or
// empty when every one is the cache's.
fs::path firstForeignEntry(const fs::path& root)
{
    fs::path foreign;
    walkLayout(root, 0, [&](const fs::path& path, int depth, const cachefiles::FileFacts& facts) {
        const std::string name = path.filename().string();
        const bool own = facts.kind == FileKind::folder
            ? isOwnFolderName(name, depth)
            : facts.kind == FileKind::regular && (isOwnFileName(name, depth) || isTemporaryName(name, depth));
        if (!own)
            foreign = path;
        return own;
    });
    return foreign;
}

// Removes path if it is a regular file: never a link, a special file or a
// folder. True if it was removed.
bool removeRegularFile(const fs::path& path)
{
    return cachefiles::lookAt(path).kind == FileKind::regular && cachefiles::removeName(path);
}

void removeEmptyFolder(const fs::path& path)
{
    if (cachefiles::lookAt(path).kind == FileKind::folder)
        cachefiles::removeFolder(path);
}

bool holdsMark(const fs::path& root)
{
    const Result<std::string, FileFailure> mark = cachefiles::readRegularFile(root / kMarkName, kMaxMarkBytes);
    return mark && mark->compare(0, kMarkOwner.size(), kMarkOwner) == 0;
}

CacheError writeFailure(const fs::path& root, const fs::path& file, const FileFailure& failure)
{
    if (failure.kind == FileFailure::Kind::diskFull)
        return {CacheError::Kind::diskFull,
                "cannot keep the world terrain in the cache folder " + root.string() + ": the disk is full ("
                    + failure.reason + "); free space there, or give a smaller --cache-size or another folder "
                    "with --cache DIR"};
    return {CacheError::Kind::unusable, "cannot write the cache file " + file.string() + ": " + failure.reason
                                            + "; give another folder with --cache DIR"};
}

}  // namespace

BlockCache::BlockCache(std::filesystem::path folder, std::uint64_t limitBytes, std::uint64_t largestBlock)
    : folder_(std::move(folder)), limitBytes_(limitBytes), largestBlock_(largestBlock)
{
}

Result<std::unique_ptr<BlockCache>, CacheError> BlockCache::open(std::filesystem::path folder,
                                                                 std::uint64_t limitBytes,
                                                                 std::uint64_t largestBlock)
{
    std::unique_ptr<BlockCache> cache(new BlockCache(std::move(folder), limitBytes, largestBlock));
    const std::lock_guard lock(cache->mutex_);
    Result<void, CacheError> claimed = cache->claimLocked(false);
    if (!claimed)
        return fail(std::move(claimed).error());
    return cache;
}

// Makes sure the folder is the cache's: marked, or missing, empty or in the
// old unmarked layout (marked now when create is set, and when taken over).
Result<void, CacheError> BlockCache::claimLocked(bool create)
{
    if (claimed_)
        return {};
    std::error_code error;
    const fs::file_status status = fs::status(folder_, error);
    bool empty = false;
    if (!fs::exists(status)) {
        if (!create)
            return {};
        fs::create_directories(folder_, error);
        if (error)
            return fail(CacheError{CacheError::Kind::unusable, "cannot make the terrain cache folder "
                                                                   + folder_.string() + ": " + error.message()
                                                                   + "; give another folder with --cache DIR"});
        empty = true;
    } else if (!fs::is_directory(status)) {
        return fail(CacheError{CacheError::Kind::notACache,
                               "the terrain cache cannot use " + folder_.string()
                                   + ": it is not a folder; give a folder with --cache DIR"});
    } else if (holdsMark(folder_)) {
        claimed_ = true;
        return {};
    } else {
        empty = fs::directory_iterator(folder_, error) == fs::directory_iterator();
        if (error)
            return fail(CacheError{CacheError::Kind::unusable, "cannot read the terrain cache folder "
                                                                   + folder_.string() + ": " + error.message()
                                                                   + "; give another folder with --cache DIR"});
        if (!empty) {
            const fs::path foreign = firstForeignEntry(folder_);
            if (!foreign.empty())
                return fail(CacheError{
                    CacheError::Kind::notACache,
                    "the terrain cache cannot use the folder " + folder_.string() + ": it holds "
                        + foreign.lexically_relative(folder_).string()
                        + ", which is not the cache's, and the cache removes the files it no longer needs; "
                          "give an empty or new folder with --cache DIR"});
        }
    }
    if (empty && !create)
        return {};
    // Empty, or every file in it the cache's own: it becomes the cache's.
    const std::string markName(kMarkName);
    const Result<bool, CacheError> marked = writeAtomically(markName, kMarkText, {});
    if (!marked)
        return fail(marked.error());
    if (!*marked)
        return fail(CacheError{CacheError::Kind::notACache,
                               "the terrain cache cannot mark the folder " + folder_.string() + " as its own: "
                                   + std::string(kMarkName) + " there is not a file; give an empty or new folder "
                                     "with --cache DIR"});
    claimed_ = true;
    return {};
}

// Writes the pieces under a temporary beside the file and renames it into
// place; false when something not the cache's is in the file's place, which
// is left as it is.
Result<bool, CacheError> BlockCache::writeAtomically(const std::string& name, std::string_view first,
                                                     std::string_view second)
{
    static std::atomic<unsigned> counter{0};
    const fs::path path = folder_ / name;
    // The folders below the cache folder, made one by one, none a link.
    fs::path folder = folder_;
    const fs::path relative = fs::path(name).parent_path();
    for (const fs::path& part : relative) {
        folder /= part;
        Result<void, FileFailure> made = cachefiles::makeFolder(folder);
        const bool there = !made && made.error().kind == FileFailure::Kind::exists;
        if (there && cachefiles::lookAt(folder).kind != FileKind::folder)
            return false;  // a link or a file in the folder's place
        if (!made && !there)
            return fail(writeFailure(folder_, folder, made.error()));
    }
    const cachefiles::FileFacts there = cachefiles::lookAt(path);
    if (there.kind != FileKind::missing && there.kind != FileKind::regular)
        return false;
    const fs::path temporary = path.string() + ".part-" + std::to_string(cachefiles::processId()) + "-"
        + std::to_string(counter++);
    Result<void, FileFailure> written = cachefiles::writeNewFile(temporary, first, second);
    if (!written) {
        removeRegularFile(temporary);
        return fail(writeFailure(folder_, path, written.error()));
    }
    Result<void, FileFailure> renamed = cachefiles::replaceFile(temporary, path);
    if (!renamed) {
        removeRegularFile(temporary);
        return fail(writeFailure(folder_, path, renamed.error()));
    }
    return true;
}

std::optional<std::string> BlockCache::readBlock(const std::string& name)
{
    const fs::path path = folder_ / name;
    Result<std::string, FileFailure> file = cachefiles::readRegularFile(path, largestBlock_ + kBlockTrailerBytes);
    std::optional<std::string_view> payload;
    if (file)
        payload = blockPayload(*file);
    if (!payload) {
        // A damaged block of the cache's is removed; anything else in its
        // place (a link, a FIFO) is left alone and read as no block.
        if ((file || file.error().kind == FileFailure::Kind::tooLarge) && isKnownName(name, true))
            removeRegularFile(path);
        const std::lock_guard lock(mutex_);
        dropLocked(name);
        return std::nullopt;
    }
    const std::size_t bytes = file->size();
    {
        const std::lock_guard lock(mutex_);
        Entry& entry = entries_[name];
        if (entry.bytes == 0) {
            entry.bytes = bytes;
            total_ += entry.bytes;
        }
        entry.lastUse = cachefiles::nowNanoseconds();
        if (!entry.touched) {
            // Its use is remembered on disk for the next program, once a run.
            entry.touched = true;
            cachefiles::markUsed(path);
        }
    }
    file->resize(payload->size());
    return std::move(*file);
}

bool BlockCache::holds(const std::string& name, std::uint64_t bytes) const
{
    const cachefiles::FileFacts facts = cachefiles::lookAt(folder_ / name);
    return facts.kind == FileKind::regular && facts.bytes == bytes + kBlockTrailerBytes;
}

Result<void, CacheError> BlockCache::writeBlock(const std::string& name, std::string_view bytes)
{
    if (!isKnownName(name, true) || bytes.size() > largestBlock_)
        return fail(CacheError{CacheError::Kind::unusable, "the terrain cache keeps no block called " + name});
    {
        // Room first: the block's bytes are counted, and older blocks
        // dropped, before it is written.
        const std::lock_guard lock(mutex_);
        Result<void, CacheError> claimed = claimLocked(true);
        if (!claimed)
            return claimed;
        if (!scanned_ || cachefiles::nowNanoseconds() - lastScan_ > kRescanNanoseconds)
            scanLocked();
        Entry& entry = entries_[name];
        total_ -= entry.bytes;
        entry.bytes = bytes.size() + kBlockTrailerBytes;
        entry.lastUse = cachefiles::nowNanoseconds();
        entry.touched = true;
        entry.writing = true;
        total_ += entry.bytes;
        evictLocked(name);
    }
    const Result<bool, CacheError> written = writeAtomically(name, bytes, blockTrailer(bytes));
    {
        const std::lock_guard lock(mutex_);
        if (!written || !*written)
            dropLocked(name);
        else if (const auto entry = entries_.find(name); entry != entries_.end())
            entry->second.writing = false;
    }
    if (!written)
        return fail(written.error());
    return {};
}

std::optional<std::string> BlockCache::readFile(const std::string& name, std::uint64_t maxBytes) const
{
    Result<std::string, FileFailure> file = cachefiles::readRegularFile(folder_ / name, maxBytes);
    if (!file)
        return std::nullopt;
    return std::move(*file);
}

Result<void, CacheError> BlockCache::writeFile(const std::string& name, std::string_view bytes)
{
    if (!isKnownName(name, false))
        return fail(CacheError{CacheError::Kind::unusable, "the terrain cache keeps no file called " + name});
    {
        const std::lock_guard lock(mutex_);
        Result<void, CacheError> claimed = claimLocked(true);
        if (!claimed)
            return claimed;
    }
    const Result<bool, CacheError> written = writeAtomically(name, bytes, {});
    if (!written)
        return fail(written.error());
    return {};
}

void BlockCache::forget(const std::string& tileFolder)
{
    const fs::path folder = folder_ / tileFolder;
    if (cachefiles::lookAt(folder).kind != FileKind::folder)
        return;
    std::error_code error;
    std::vector<fs::path> own;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isOwnFileName(name, 2) || isTemporaryName(name, 2))
            own.push_back(it->path());
    }
    for (const fs::path& path : own)
        removeRegularFile(path);
    removeEmptyFolder(folder);
    const std::lock_guard lock(mutex_);
    const std::string prefix = tileFolder + "/";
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

void BlockCache::dropLocked(const std::string& name)
{
    if (const auto found = entries_.find(name); found != entries_.end()) {
        total_ -= found->second.bytes;
        entries_.erase(found);
    }
}

void BlockCache::scanLocked()
{
    std::unordered_map<std::string, Entry> found;
    std::uint64_t total = 0;
    const std::int64_t now = cachefiles::nowNanoseconds();
    std::vector<fs::path> stale;
    walkLayout(folder_, 0, [&](const fs::path& path, int depth, const cachefiles::FileFacts& facts) {
        if (facts.kind != FileKind::regular)
            return true;
        const std::string file = path.filename().string();
        if (isTemporaryName(file, depth)) {
            if (now - facts.modified > kStaleTemporaryNanoseconds)
                stale.push_back(path);
            return true;
        }
        if (depth != 2 || !allDigits(file))
            return true;
        Entry entry;
        entry.bytes = facts.bytes;
        entry.lastUse = facts.modified;
        const std::string name = path.lexically_relative(folder_).generic_string();
        if (const auto known = entries_.find(name); known != entries_.end()) {
            entry.touched = known->second.touched;
            entry.writing = known->second.writing;
            entry.lastUse = std::max(entry.lastUse, known->second.lastUse);
        }
        total += entry.bytes;
        found.emplace(name, entry);
        return true;
    });
    for (const fs::path& path : stale)
        removeRegularFile(path);
    // Blocks being written now are counted though they are not there yet.
    for (const auto& [name, entry] : entries_)
        if (entry.writing && !found.count(name)) {
            total += entry.bytes;
            found.emplace(name, entry);
        }
    entries_ = std::move(found);
    total_ = total;
    scanned_ = true;
    lastScan_ = now;
}

void BlockCache::evictLocked(const std::string& keep)
{
    if (total_ <= limitBytes_)
        return;
    std::vector<std::pair<std::int64_t, std::string>> byAge;
    byAge.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        if (name != keep)
            byAge.emplace_back(entry.lastUse, name);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [lastUse, name] : byAge) {
        if (total_ <= limitBytes_)
            break;
        removeRegularFile(folder_ / name);
        dropLocked(name);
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
    return cachefiles::userCacheFolder();
}

}  // namespace vormelin::world
