// A file read front to back in pieces, for batch work that streams its
// input instead of loading it whole, and under readTextFile, which loads it
// whole through one. Other processes may read and write the file meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Result.h"
#include "files/TextFile.h"

namespace vormelin {

class FileReader {
public:
    // Fails with the reason for a missing file, a directory or no access.
    static Result<FileReader, FileError> open(const std::filesystem::path& path);
    // Standard input, read in binary.
    static FileReader standardInput();

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // Reads up to size bytes into into: how many it read, 0 at the end.
    Result<std::size_t, FileError> read(char* into, std::size_t size);

    // The file's size where it is a regular file, else 0: room a reader of
    // the whole file may reserve.
    std::uint64_t sizeHint() const noexcept;

    // The file as messages name it ("points.txt", "standard input").
    const std::string& name() const noexcept { return name_; }

private:
    FileReader() = default;
    void close() noexcept;

    std::intptr_t file_ = -1;  // a descriptor, or a Windows HANDLE (detail/SystemCalls.h)
    bool owned_ = false;  // standard input is not closed
    std::string name_;
};

}  // namespace vormelin
