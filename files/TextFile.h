// Whole-file reads and writes that say why they failed.
//
// A write never leaves the target damaged or half-written: the bytes go to a
// temporary file in the target's folder, are flushed to disk, and the
// temporary is renamed over the target in one step. Until the rename the old
// file is untouched; after it the new content is complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vormelin {

// What kind of failure a FileError is, so that a program that speaks
// another language than English can say it in its own words.
enum class FileProblem {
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
    FileProblem problem = FileProblem::System;
    std::uint32_t systemCode = 0;  // for FileProblem::System; 0 when unknown

    // "cannot write points.txt: Permission denied"
    std::string message() const;
};

// A file's content, or why it could not be read.
struct ReadResult {
    std::string bytes;
    std::optional<FileError> error;
    explicit operator bool() const noexcept { return !error; }
};

// Reads the whole file in one piece, letting other processes read and write
// it meanwhile. A directory, a missing file or a read error fail with the
// reason; running out of memory on a huge file fails as "out of memory".
ReadResult readTextFile(const std::filesystem::path& path);

// Reads all of standard input (binary).
ReadResult readStandardInput();

// Writes bytes as the whole content of path, creating or replacing it.
std::optional<FileError> writeTextFile(const std::filesystem::path& path, std::string_view bytes);

// Writes bytes to standard output (binary), reporting a failed write.
std::optional<FileError> writeStandardOutput(std::string_view bytes);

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

    static PendingFile prepare(const std::filesystem::path& path, std::string_view bytes, std::optional<FileError>& error);
    std::optional<FileError> commit();

private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string displayName_;
};

}  // namespace vormelin
