#include "streams/StreamFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "files/FileReader.h"

namespace vormelin {

Result<void, FileError> PendingOutput::create()
{
    if (file_)
        return {};
    Result<PendingFile, FileError> created = name_ == "-"
        ? PendingFile::standardOutput()
        : PendingFile::create(std::filesystem::path(std::u8string(name_.begin(), name_.end())));
    if (!created)
        return fail(std::move(created.error()));
    file_.emplace(std::move(*created));
    return {};
}

Result<void, FileError> PendingOutput::append(std::string_view bytes)
{
    if (Result<void, FileError> created = create(); !created)
        return created;
    return file_->append(bytes);
}

Result<void, FileError> commitOutputs(std::vector<PendingOutput>& outputs)
{
    std::vector<PendingFile> files;
    files.reserve(outputs.size());
    for (PendingOutput& output : outputs) {
        if (Result<void, FileError> created = output.create(); !created)
            return created;
        files.push_back(std::move(*output.file_));
        output.file_.reset();
    }
    return commitAll(files);
}

namespace {

// "4.5 GB", "120 MB", "900 kB": what a message says of a size.
std::string sizeText(std::int64_t bytes)
{
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 || value >= 100 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace

Result<void, FileError> checkOutputRoom(const std::string& name, std::int64_t bytes)
{
    if (name == "-")
        return {};
    namespace fs = std::filesystem;
    const fs::path path(std::u8string(name.begin(), name.end()));
    std::error_code failed;
    const fs::file_status status = fs::status(path, failed);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return {};  // a device, a FIFO: written as a stream
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const fs::space_info space = fs::space(folder, failed);
    if (failed || space.available == static_cast<std::uintmax_t>(-1))
        return {};
    if (bytes <= 0 || static_cast<std::uintmax_t>(bytes) <= space.available)
        return {};
    return fail(FileError{name,
                          "the output takes about " + sizeText(bytes) + " and its disk has "
                              + sizeText(static_cast<std::int64_t>(space.available))
                              + " free; free some space, write it to another disk, or sample fewer nodes (a larger "
                                "spacing, smaller bounds)",
                          true, FileProblem::Other});
}

StreamInput fileInput(std::string_view name)
{
    StreamInput input;
    input.name = name == "-" ? "standard input" : std::string(name);
    input.open = [path = std::string(name)]() -> Result<CollectionBlockReader::ReadSome, FileError> {
        std::shared_ptr<FileReader> reader;
        if (path == "-") {
            reader = std::make_shared<FileReader>(FileReader::standardInput());
        } else {
            Result<FileReader, FileError> opened
                = FileReader::open(std::filesystem::path(std::u8string(path.begin(), path.end())));
            if (!opened)
                return fail(std::move(opened.error()));
            reader = std::make_shared<FileReader>(std::move(*opened));
        }
        return CollectionBlockReader::ReadSome(
            [reader](char* into, std::size_t size) { return reader->read(into, size); });
    };
    return input;
}

StreamInput textInput(std::string name, std::string_view text)
{
    StreamInput input;
    input.name = std::move(name);
    input.open = [text]() -> Result<CollectionBlockReader::ReadSome, FileError> {
        auto at = std::make_shared<std::size_t>(0);
        return CollectionBlockReader::ReadSome([text, at](char* into, std::size_t size) -> Result<std::size_t, FileError> {
            const std::size_t piece = std::min(size, text.size() - *at);
            std::memcpy(into, text.data() + *at, piece);
            *at += piece;
            return piece;
        });
    };
    return input;
}

}  // namespace vormelin
