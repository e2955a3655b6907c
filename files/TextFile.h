// Whole-file reads and writes that say why they failed.
//
// A write never leaves the target damaged or half-written: the bytes go to a
// temporary file in the target's folder, are flushed to disk, and the
// temporary is renamed over the target in one step. Until the rename the old
// file is untouched; after it the new content is complete.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace vormelin {

struct FileError {
    std::string path;    // the file as the caller named it
    std::string reason;  // the system's words: "No such file or directory"
    bool writing = false;

    // "cannot write points.txt: Permission denied"
    std::string message() const;
};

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

// The first half of writeTextFile, for writing several files all or nothing:
// prepare() writes and flushes the temporary file; commit() renames it over
// the target. A PendingFile that is destroyed uncommitted removes its
// temporary and leaves the target alone.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    static Result<PendingFile, FileError> prepare(const std::filesystem::path& path, std::string_view bytes);
    Result<void, FileError> commit();

private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string displayName_;
};

}  // namespace vormelin
