// The file system calls of the terrain cache, one implementation per
// platform (unix/CacheFiles.cpp, windows/CacheFiles.cpp, the build choosing
// one), in the manner of LLVM's Support/Path.cpp. None of them follows a
// symbolic link (on Windows a reparse point) below the cache folder, opens
// anything but a regular file, or waits on a FIFO or a device: the cache
// shares its folder with whatever else is there, and touches only its own
// regular files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace vormelin::world::cachefiles {

enum class FileKind {
    missing,
    regular,
    folder,
    other,  // a symbolic link, FIFO, device, socket or reparse point
};

struct FileFacts {
    FileKind kind = FileKind::missing;
    std::uint64_t bytes = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970
};

// What is at path, the last name not followed.
FileFacts lookAt(const std::filesystem::path& path);

struct FileFailure {
    enum class Kind {
        notRegular,  // missing, or not a regular file (a link, a FIFO, a device)
        tooLarge,    // longer than was allowed
        diskFull,    // no space left (or over quota)
        exists,      // something is there already
        system,      // any other refusal of the system
    };
    Kind kind = Kind::system;
    std::string reason;  // the system's words, in English
};

// The bytes of a regular file of at most maxBytes; opened without following
// a link and without blocking, and judged on the open file.
Result<std::string, FileFailure> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Makes a new file at path (which must not exist, not even as a link) with
// the pieces, one after the other.
Result<void, FileFailure> writeNewFile(const std::filesystem::path& path, std::string_view first,
                                       std::string_view second);

// Renames a file over another one in the same folder.
Result<void, FileFailure> replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes a folder; Kind::exists when anything is there already.
Result<void, FileFailure> makeFolder(const std::filesystem::path& path);

// Removes the file name path (a link itself, never what it names); true if
// it was removed. Whether it is a file the cache may remove is the
// caller's to judge first (lookAt).
bool removeName(const std::filesystem::path& path);

// Removes an empty folder.
void removeFolder(const std::filesystem::path& path);

// Sets a regular file's modification time to now, the link not followed.
void markUsed(const std::filesystem::path& path);

// Now, on the clock of FileFacts::modified.
std::int64_t nowNanoseconds();

// The number of this process, for names of temporaries.
unsigned long processId();

// Where the terrain cache lives when no folder is given: the user's cache
// folder of the platform, "vormelin/terrain" in it ($XDG_CACHE_HOME or
// ~/.cache on Linux, %LOCALAPPDATA% on Windows); the reason when there is
// none.
Result<std::filesystem::path, std::string> userCacheFolder();

}  // namespace vormelin::world::cachefiles
