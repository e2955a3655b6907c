// The system calls under the files layer, behind one seam: declared here,
// implemented once for POSIX systems (unix/SystemCalls.cpp) and once for
// Windows (windows/SystemCalls.cpp), the build choosing one, as LLVM's
// Support/Path.cpp has Unix/Path.inc and Windows/Path.inc. The layer's own
// sources say what is done; these say how the system does it, so that no
// function elsewhere in the layer asks which system it runs on.
//
// A call that fails sets its reason (detail/FileCause.h) and says so by its
// return value; errno and GetLastError() do not leave this seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "files/detail/FileCause.h"

namespace vormelin::files::sys {

// An open file: a descriptor, or a Windows HANDLE. -1 is no file on both
// (INVALID_HANDLE_VALUE is -1).
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

// --- Names ---

// A path as text for messages (UTF-8 on Windows).
std::string displayName(const std::filesystem::path& path);

// The form of an absolute path under which two names of one file compare
// equal: on Windows, whose names are one file in any case, upper case.
std::filesystem::path comparableName(std::filesystem::path canonical);

// This process's id, for the names of temporaries.
unsigned long processId() noexcept;

// --- What a path names ---

// One step along a path: the file there, or the symbolic link there to
// follow (as the link says it, relative or absolute). A file that is not
// there comes back as FileTarget::Kind::absent, without an identity.
struct PathStep {
    std::optional<std::filesystem::path> link;
    FileTarget target;
};
Result<PathStep, Cause> lookAt(const std::filesystem::path& path);

// The file behind a standard stream (0 input, 1 output) where it is a
// regular file.
std::optional<FileIdentity> standardStreamIdentity(int descriptor);

// The reason for a path that links on past the system's limit.
Cause tooManyLinks();

// --- Reasons ---

// The system's words for code in language, or "" where it has none.
std::string reasonText(std::uint32_t code, ReasonLanguage language);

// Drops the line end and full stop the system's words end in.
void trimReason(std::string& text);

// Opening a folder as a file.
Cause isDirectoryReason();

// --- Open files ---

void closeFile(File& file) noexcept;

// Opens an existing file to read, refusing a folder; kNoFile on failure.
File openForReading(const std::filesystem::path& path, Cause& reason);
// Standard input, in binary.
File standardInput() noexcept;
// Standard output as it is now, for one write.
File standardOutput() noexcept;

// Opens an existing file (a stream, or a file rewritten in place) to write
// at its start, without truncating it; kNoFile on failure.
File openForWriting(const std::filesystem::path& path, Cause& reason);
// Standard output for an output held until commit; owned says whether the
// file is this process's own to close.
bool openStandardOutput(File& file, bool& owned, Cause& reason);
// One of the process's descriptors named as a file (FileTarget::Kind::
// descriptor), refused where it is not open for writing. Windows has no
// such names: there it leaves file as it is.
bool duplicateForWriting(int descriptor, File& file, Cause& reason);

// Reads up to room bytes: how many, 0 at the end (also where the writer of
// a pipe has closed it), -1 on failure.
long long readSome(File file, char* into, std::size_t room, Cause& reason);
// Reads up to room bytes at offset, as readSome.
long long readAt(File file, char* into, std::size_t room, std::uint64_t offset, Cause& reason);
// Writes up to size bytes: how many, -1 on failure.
long long writeSome(File file, const char* bytes, std::size_t size, Cause& reason);
// A regular file's size, as room to reserve before reading it; 0 for
// anything else.
std::uint64_t sizeHint(File file) noexcept;
// Flushes what was written to the disk.
bool syncFile(File file, Cause& reason);
// Starts the bytes [from, from + length) on their way to the disk, without
// waiting, where the system can.
void startWriteback(File file, std::uint64_t from, std::uint64_t length) noexcept;

// --- Rewriting in place ---

// Reserves room for bytes in file, failing only where the disk is full.
bool reserveRoom(File file, std::uint64_t bytes, Cause& reason);
// Moves to the file's start.
bool rewind(File file, Cause& reason);
// Cuts the file at bytes and flushes it to the disk.
bool endAndSync(File file, std::uint64_t bytes, Cause& reason);

// --- Temporaries ---

enum class NewFile {
    temporary,  // to replace a target: written, then put in place
    scratch,    // bytes on their way: read and written, and gone when closed
};

// What creating a file under a chosen name came to.
enum class Created {
    made,
    taken,   // a file of that name is there: try another name
    failed,  // the reason says why
};

// Creates path, which must not be there yet. A scratch file has no name
// once made, or loses it when closed.
Created createNew(const std::filesystem::path& path, NewFile use, File& file, Cause& reason);

// A file without a name in folder, where the system has them: false on
// failure; true with file left kNoFile where the file system has none.
bool openUnnamed(const std::filesystem::path& folder, NewFile use, File& file, Cause& reason);
// Whether an unnamed file can be given a name later (nameUnnamed).
bool canNameUnnamedFiles() noexcept;
// Gives an unnamed file the name path.
Created nameUnnamed(File file, const std::filesystem::path& path, Cause& reason);

// Gives a temporary the mode, owner and group of the file it will replace,
// where that is there and the process may set them.
void keepOwnerAndMode(File file, const std::filesystem::path& target) noexcept;

// Renames from over to in one step. file is the temporary open at from; it
// is closed first where the system cannot rename an open file.
bool moveOver(File& file, const std::filesystem::path& from, const std::filesystem::path& to, Cause& reason);
// Makes a rename in folder durable, where the system needs that asked.
void syncFolder(const std::filesystem::path& folder) noexcept;

// Removes a file; safe in a signal handler.
void removeFile(const std::filesystem::path::value_type* path) noexcept;

// --- Interruptions ---

// Has cleanup() run when the program is interrupted (SIGINT, SIGTERM,
// SIGHUP, a console's Ctrl+C), before it ends as it would have. Once per
// process; later calls do nothing.
void removeOnInterruption(void (*cleanup)() noexcept);

// Between hold and release an interruption waits; they nest.
void holdInterruptions() noexcept;
void releaseInterruptions() noexcept;

}  // namespace vormelin::files::sys
