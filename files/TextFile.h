// Whole-file reads, and outputs that are written all or nothing.
//
// A write never leaves its target damaged or half-written, and never leaves
// a temporary behind:
// - A regular file (or a new one) is written to a temporary beside it,
//   flushed to disk and renamed over it in one step. The temporary has no
//   name until then where the system allows (O_TMPFILE, linked in at
//   commit); elsewhere it is removed if the program is interrupted (SIGINT,
//   SIGTERM, SIGHUP, a console's Ctrl+C). The new file keeps the old one's
//   mode, and its owner and group where the writer may set them.
// - A regular file with several hard links is rewritten in place at commit,
//   so its links stay one file; its room is reserved first, so a full disk
//   cannot stop the rewrite half-way.
// - A device, a FIFO, standard output, or a name of an open descriptor
//   (/dev/stdout, /dev/fd/3) is a stream: it is opened at once, but the bytes
//   are held (in memory, then in an unnamed temporary) and reach it only at
//   commit. Such a target is never replaced: `--cass /dev/stdout >> log.txt`
//   appends to log.txt.
// - A symbolic link is followed, also a dangling one: the file it points to
//   is written and the link stays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace vormelin {

// What kind of failure a FileError is, so that a program that speaks
// another language than English can say it in its own words.
enum class FileProblem {
    Other,        // the reason says what
    System,       // the system refused: systemCode holds its errno value or Win32 error code
    IsDirectory,  // the name is a folder's (where the system has no code for it)
    OutOfMemory,  // the file does not fit in memory
    TooLarge,     // the file is larger than one text can hold
    NoFileName,
    NoTemporary,  // no free name for the temporary file beside the target
};

struct FileError {
    std::string path;    // the file as the caller named it
    std::string reason;  // in English: the system's words ("No such file or directory"), or ours
    bool writing = false;
    FileProblem problem = FileProblem::Other;
    std::uint32_t systemCode = 0;  // for FileProblem::System
    bool partlyRewritten = false;  // a rewrite in place stopped half-way (the reason says so too)

    // "cannot write points.txt: Permission denied"
    std::string message() const;
};

// A path as text for messages (UTF-8 on Windows).
std::string fileDisplayName(const std::filesystem::path& path);

// Reads the whole file in one piece, letting other processes read and write
// it meanwhile. A directory, a missing file or a read error fail with the
// reason; running out of memory on a huge file fails as "out of memory".
Result<std::string, FileError> readTextFile(const std::filesystem::path& path);

// Reads all of standard input (binary).
Result<std::string, FileError> readStandardInput();

// Writes bytes as the whole content of path, creating or replacing it.
Result<void, FileError> writeTextFile(const std::filesystem::path& path, std::string_view bytes);

// Writes bytes to standard output (binary), reporting a failed write.
Result<void, FileError> writeStandardOutput(std::string_view bytes);

// One output of a run, written in blocks and put in place at commit():
//
//     auto out = PendingFile::create(path);       // or prepare(path, bytes)
//     out->append(block) ... ;
//     commitAll(files);                            // every output or none
//
// Until commit nothing reaches the target. A PendingFile destroyed
// uncommitted leaves no trace and the target as it was.
class PendingFile {
public:
    enum class Kind {
        replaced,  // a regular file or a new one: a temporary is renamed over it
        inPlace,   // a regular file with several hard links: rewritten in place
        stream,    // a device, a FIFO, a descriptor, standard output: written once at commit
    };

    PendingFile() noexcept;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // An empty output at path, to be filled with append(). Fails where the
    // target cannot be written (a missing folder, a directory, no
    // permission). Opening a FIFO waits for its reader.
    static Result<PendingFile, FileError> create(const std::filesystem::path& path);

    // Standard output as an output: held until commit like any stream.
    static Result<PendingFile, FileError> standardOutput();

    // create(path), append(bytes) and finish() in one.
    static Result<PendingFile, FileError> prepare(const std::filesystem::path& path, std::string_view bytes);

    // Adds bytes at the end. After a failure every later call fails the same
    // way.
    Result<void, FileError> append(std::string_view bytes);

    // append() of a text the caller gives away: a stream that holds nothing
    // yet keeps the text itself until commit, without a copy or a scratch
    // file, so a whole output built in memory costs no second copy.
    Result<void, FileError> appendOwned(std::string&& bytes);

    // Makes the content complete: flushed to disk for a file, so that commit
    // only has to put it in place. Called by commit() if not before.
    Result<void, FileError> finish();

    // Puts the content in place. A replaced file is renamed over its target
    // in one step; a failed rename leaves the target as it was.
    Result<void, FileError> commit();

    Kind kind() const noexcept;
    // The name the caller gave, for messages.
    const std::string& displayName() const noexcept;
    // Bytes appended so far.
    std::uint64_t size() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether temporaries may be unnamed files (O_TMPFILE) where the system has
// them; true unless turned off. Tests turn it off to follow the path of file
// systems that have none.
void allowUnnamedTemporaries(bool allowed) noexcept;

// Finishes every file, then commits them: streams first (a closed pipe or a
// full device fails there, before any file is touched), then files rewritten
// in place, then replaced files. Stops at the first failure and returns it;
// the files not yet committed are left as they were.
Result<void, FileError> commitAll(std::span<PendingFile> files);

}  // namespace vormelin
