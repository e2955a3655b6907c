#include "streams/StreamFiles.h"

#include <algorithm>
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
