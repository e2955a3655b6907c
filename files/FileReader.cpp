#include "files/FileReader.h"

#include <utility>

#include "files/detail/FileCause.h"
#include "files/detail/SystemCalls.h"

namespace vormelin {

namespace sys = files::sys;

namespace {

// One read asks for no more than this, so that a slow device still answers
// in pieces.
constexpr std::size_t kLargestRead = std::size_t{1} << 26;

}  // namespace

Result<FileReader, FileError> FileReader::open(const std::filesystem::path& path)
{
    FileReader reader;
    reader.name_ = fileDisplayName(path);
    files::Cause reason;
    reader.file_ = sys::openForReading(path, reason);
    if (reader.file_ == sys::kNoFile)
        return fail(files::fileError(reader.name_, reason, false));
    reader.owned_ = true;
    return reader;
}

FileReader FileReader::standardInput()
{
    FileReader reader;
    reader.name_ = "standard input";
    reader.file_ = sys::standardInput();
    return reader;
}

FileReader::FileReader(FileReader&& other) noexcept
    : file_(std::exchange(other.file_, sys::kNoFile)), owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_))
{
}

FileReader& FileReader::operator=(FileReader&& other) noexcept
{
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, sys::kNoFile);
        owned_ = std::exchange(other.owned_, false);
        name_ = std::move(other.name_);
    }
    return *this;
}

FileReader::~FileReader()
{
    close();
}

void FileReader::close() noexcept
{
    if (!owned_)
        return;
    sys::closeFile(file_);
    owned_ = false;
}

std::uint64_t FileReader::sizeHint() const noexcept
{
    return sys::sizeHint(file_);
}

Result<std::size_t, FileError> FileReader::read(char* into, std::size_t size)
{
    if (size > kLargestRead)
        size = kLargestRead;
    files::Cause reason;
    const long long got = sys::readSome(file_, into, size, reason);
    if (got < 0)
        return fail(files::fileError(name_, reason, false));
    return static_cast<std::size_t>(got);
}

}  // namespace vormelin
