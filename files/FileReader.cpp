#include "files/FileReader.h"

#include <system_error>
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

std::string displayName(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}

#ifdef _WIN32
// The system's words for an error, in UTF-8 like every text of the program.
std::string systemMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.'))
        text.pop_back();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}
#else
std::string systemMessage(int code)
{
    return std::system_category().message(code);
}
#endif

// One read asks for no more than this, so that a slow device still answers
// in pieces.
constexpr std::size_t kLargestRead = std::size_t{1} << 26;

}  // namespace

Result<FileReader, FileError> FileReader::open(const std::filesystem::path& path)
{
    FileReader reader;
    reader.name_ = displayName(path);
#ifdef _WIN32
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(FileError{reader.name_, systemMessage(GetLastError()), false});
    reader.handle_ = handle;
    reader.owned_ = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(FileError{reader.name_, "Is a directory", false});
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(FileError{reader.name_, systemMessage(errno), false});
    reader.fd_ = fd;
    reader.owned_ = true;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        return fail(FileError{reader.name_, systemMessage(EISDIR), false});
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
    return fail(FileError{name_, systemMessage(code), false});
#else
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return fail(FileError{name_, systemMessage(errno), false});
    }
#endif
}

}  // namespace vormelin
