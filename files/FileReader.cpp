#include "files/FileReader.h"

#include "files/SystemReason.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vormelin {

namespace {

// A failure the system reported, with its code kept for the messages in
// the user's language.
FileError systemError(const std::string& name, unsigned long code)
{
    FileError error;
    error.path = name;
    error.reason = systemReason(static_cast<std::uint32_t>(code), ReasonLanguage::English);
    error.problem = FileProblem::System;
    error.systemCode = static_cast<std::uint32_t>(code);
    return error;
}

// One read asks for no more than this, so that a slow device still answers
// in pieces.
constexpr std::size_t kLargestRead = std::size_t{1} << 26;

}  // namespace

Result<FileReader, FileError> FileReader::open(const std::filesystem::path& path)
{
    FileReader reader;
    reader.name_ = fileDisplayName(path);
#ifdef _WIN32
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(systemError(reader.name_, GetLastError()));
    reader.handle_ = handle;
    reader.owned_ = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FileError error;
        error.path = reader.name_;
        error.reason = "Is a directory";
        error.problem = FileProblem::IsDirectory;
        return fail(std::move(error));
    }
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(reader.name_, static_cast<unsigned long>(errno)));
    reader.fd_ = fd;
    reader.owned_ = true;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        return fail(systemError(reader.name_, EISDIR));
#endif
    return reader;
}

FileReader FileReader::standardInput()
{
    FileReader reader;
    reader.name_ = "standard input";
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    reader.handle_ = GetStdHandle(STD_INPUT_HANDLE);
#else
    reader.fd_ = 0;
#endif
    return reader;
}

FileReader::FileReader(FileReader&& other) noexcept
#ifdef _WIN32
    : handle_(std::exchange(other.handle_, nullptr)),
#else
    : fd_(std::exchange(other.fd_, -1)),
#endif
      owned_(std::exchange(other.owned_, false)), name_(std::move(other.name_))
{
}

FileReader& FileReader::operator=(FileReader&& other) noexcept
{
    if (this != &other) {
        close();
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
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
#ifdef _WIN32
    CloseHandle(handle_);
    handle_ = nullptr;
#else
    ::close(fd_);
    fd_ = -1;
#endif
    owned_ = false;
}

Result<std::size_t, FileError> FileReader::read(char* into, std::size_t size)
{
    if (size > kLargestRead)
        size = kLargestRead;
#ifdef _WIN32
    DWORD got = 0;
    if (ReadFile(handle_, into, static_cast<DWORD>(size), &got, nullptr))
        return static_cast<std::size_t>(got);
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE)
        return std::size_t{0};  // the writing end of a pipe closed: its end
    return fail(systemError(name_, code));
#else
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return fail(systemError(name_, static_cast<unsigned long>(errno)));
    }
#endif
}

}  // namespace vormelin
