// Whole-file reads, and what TextFile.h's failures say. The reads go through
// FileReader; the outputs are PendingFile.cpp, their temporaries
// Temporaries.cpp, and the system calls under all three detail/SystemCalls.h.
#include "files/TextFile.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "files/detail/FileCause.h"
#include "files/detail/SystemCalls.h"
#include "files/FileReader.h"

namespace fs = std::filesystem;

namespace vormelin {

using files::Cause;

std::string FileError::message() const
{
    return std::string(writing ? "cannot write " : "cannot read ") + path + ": " + reason;
}

std::string fileDisplayName(const fs::path& path)
{
    return files::sys::displayName(path);
}

namespace {

// Reads until end of file straight into bytes, with room reserved for a
// regular file's size; only the final probe for the end goes through a
// small buffer, so a file of known size is never copied or over-allocated.
Result<void, FileError> readAll(FileReader& reader, std::string& bytes)
{
    if (const std::uint64_t size = reader.sizeHint(); size > 0)
        bytes.reserve(static_cast<std::size_t>(size));
    for (;;) {
        const std::size_t at = bytes.size();
        const std::size_t room = bytes.capacity() - at;
        std::size_t got = 0;
        if (room >= 4096) {
            bytes.resize(at + room);
            const Result<std::size_t, FileError> read = reader.read(bytes.data() + at, room);
            bytes.resize(at + (read ? *read : 0));
            if (!read)
                return fail(read.error());
            got = *read;
        } else {
            char probe[65536];
            const Result<std::size_t, FileError> read = reader.read(probe, sizeof probe);
            if (!read)
                return fail(read.error());
            got = *read;
            bytes.append(probe, got);
        }
        if (got == 0)
            return {};
    }
}

}  // namespace

Result<std::string, FileError> readTextFile(const fs::path& path)
{
    std::string bytes;
    try {
        Result<FileReader, FileError> reader = FileReader::open(path);
        if (!reader)
            return fail(std::move(reader).error());
        if (const auto read = readAll(*reader, bytes); !read)
            return fail(read.error());
    } catch (const std::bad_alloc&) {
        return fail(files::fileError(fileDisplayName(path),
                                     Cause(FileProblem::OutOfMemory, "out of memory (the file is too large to load)"),
                                     false));
    } catch (const std::length_error&) {
        return fail(files::fileError(fileDisplayName(path), Cause(FileProblem::TooLarge, "the file is too large to load"),
                                     false));
    }
    return bytes;
}

Result<std::string, FileError> readStandardInput()
{
    std::string bytes;
    try {
        FileReader reader = FileReader::standardInput();
        if (const auto read = readAll(reader, bytes); !read)
            return fail(read.error());
    } catch (const std::bad_alloc&) {
        return fail(files::fileError("standard input", files::kOutOfMemory, false));
    }
    return bytes;
}

}  // namespace vormelin
