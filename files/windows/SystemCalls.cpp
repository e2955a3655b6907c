// The files layer's system calls on Windows (detail/SystemCalls.h). Windows
// has no unnamed files: a temporary has a name from the start and is removed
// by the console's control handler if the program is interrupted, and a
// scratch file is deleted by the system when closed. ReplaceFileW gives a
// replacing file the old one's attributes and security at commit.
#include "files/detail/SystemCalls.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace vormelin::files::sys {

namespace {

HANDLE handleOf(File file) noexcept
{
    return reinterpret_cast<HANDLE>(file);
}

File fileOf(HANDLE handle) noexcept
{
    return reinterpret_cast<File>(handle);
}

Cause lastError()
{
    return Cause::system(GetLastError());
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, {}};
}

// FormatMessageW in one language (0: the one Windows chooses for the user).
std::string formatMessage(DWORD code, DWORD languageId)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, languageId, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string utf8;
    if (length > 0 && buffer) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr,
                                             nullptr);
        utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    }
    if (buffer)
        LocalFree(buffer);
    trimReason(utf8);
    return utf8;
}

}  // namespace

std::string displayName(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// Windows file names are the same file in any case.
fs::path comparableName(fs::path canonical)
{
    std::wstring text = canonical.native();
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return fs::path(text);
}

unsigned long processId() noexcept
{
    return GetCurrentProcessId();
}

Result<PathStep, Cause> lookAt(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status)) {
        fs::path link = fs::read_symlink(path, ec);
        if (ec)
            return fail(Cause(ec.message()));
        return PathStep{std::move(link), {}};
    }
    FileTarget target;
    target.path = path;
    // A named pipe is a stream; opening it here would take up the server's
    // waiting instance.
    const std::wstring text = path.native();
    if (text.size() > 9 && CompareStringOrdinal(text.c_str(), 9, L"\\\\.\\pipe\\", 9, TRUE) == CSTR_EQUAL) {
        target.kind = FileTarget::Kind::stream;
        return PathStep{std::nullopt, std::move(target)};
    }
    // Devices (NUL, CON, COM1) are streams; a file on disk has an identity
    // and a count of hard links.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || !fs::exists(status))
            target.kind = FileTarget::Kind::absent;
        else
            target.kind = fs::is_directory(status) ? FileTarget::Kind::directory : FileTarget::Kind::regular;
        return PathStep{std::nullopt, std::move(target)};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        target.kind = FileTarget::Kind::stream;
    } else if (!GetFileInformationByHandle(handle, &info)) {
        target.kind = fs::is_directory(status) ? FileTarget::Kind::directory : FileTarget::Kind::regular;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        target.kind = FileTarget::Kind::directory;
    } else {
        target.kind = FileTarget::Kind::regular;
        target.links = info.nNumberOfLinks;
        target.identity = identityOf(info);
    }
    CloseHandle(handle);
    return PathStep{std::nullopt, std::move(target)};
}

std::optional<FileIdentity> standardStreamIdentity(int descriptor)
{
    const HANDLE handle = GetStdHandle(descriptor == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) == FILE_TYPE_DISK
        && GetFileInformationByHandle(handle, &info))
        return identityOf(info);
    return std::nullopt;
}

Cause tooManyLinks()
{
    return Cause("too many levels of symbolic links");
}

std::string reasonText(std::uint32_t code, ReasonLanguage language)
{
    std::string text;
    if (language == ReasonLanguage::User)
        text = formatMessage(code, 0);
    if (text.empty())
        text = formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())  // no English text on this system: its own language, rather than a number
        text = formatMessage(code, 0);
    return text;
}

Cause isDirectoryReason()
{
    return Cause(FileProblem::IsDirectory, "Is a directory");
}

void closeFile(File& file) noexcept
{
    if (file != kNoFile)
        CloseHandle(handleOf(file));
    file = kNoFile;
}

File openForReading(const fs::path& path, Cause& reason)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = lastError();
        return kNoFile;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        reason = isDirectoryReason();
        return kNoFile;
    }
    return fileOf(handle);
}

File standardInput() noexcept
{
    _setmode(_fileno(stdin), _O_BINARY);
    return fileOf(GetStdHandle(STD_INPUT_HANDLE));
}

File standardOutput() noexcept
{
    return fileOf(GetStdHandle(STD_OUTPUT_HANDLE));
}

File openForWriting(const fs::path& path, Cause& reason)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        reason = lastError();
    return fileOf(handle);
}

bool openStandardOutput(File& file, bool& owned, Cause& reason)
{
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    file = fileOf(handle);
    owned = false;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        reason = "there is no standard output";
        return false;
    }
    return true;
}

bool duplicateForWriting(int, File&, Cause&)
{
    return true;
}

long long readSome(File file, char* into, std::size_t room, Cause& reason)
{
    DWORD got = 0;
    if (ReadFile(handleOf(file), into, static_cast<DWORD>(room), &got, nullptr))
        return got;
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE)
        return 0;  // the writing end of a pipe closed: its end
    reason = Cause::system(code);
    return -1;
}

long long readAt(File file, char* into, std::size_t room, std::uint64_t offset, Cause& reason)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(handleOf(file), into, static_cast<DWORD>(room), &got, &at))
        return got;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    reason = lastError();
    return -1;
}

long long writeSome(File file, const char* bytes, std::size_t size, Cause& reason)
{
    DWORD written = 0;
    if (WriteFile(handleOf(file), bytes, static_cast<DWORD>(size), &written, nullptr))
        return written;
    reason = lastError();
    return -1;
}

std::uint64_t sizeHint(File file) noexcept
{
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handleOf(file), &size) && size.QuadPart > 0)
        return static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

bool syncFile(File file, Cause& reason)
{
    if (FlushFileBuffers(handleOf(file)))
        return true;
    reason = lastError();
    return false;
}

// FlushFileBuffers at the end writes everything in one go.
void startWriteback(File, std::uint64_t, std::uint64_t) noexcept {}

bool reserveRoom(File file, std::uint64_t bytes, Cause& reason)
{
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
    if (!SetFileInformationByHandle(handleOf(file), FileAllocationInfo, &room, sizeof room)
        && GetLastError() == ERROR_DISK_FULL) {
        reason = lastError();
        return false;
    }
    return true;
}

bool rewind(File file, Cause& reason)
{
    LARGE_INTEGER start{};
    if (SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN))
        return true;
    reason = lastError();
    return false;
}

// The file pointer stands at bytes, where the rewrite ended.
bool endAndSync(File file, std::uint64_t, Cause& reason)
{
    if (SetEndOfFile(handleOf(file)) && FlushFileBuffers(handleOf(file)))
        return true;
    reason = lastError();
    return false;
}

Created createNew(const fs::path& path, NewFile use, File& file, Cause& reason)
{
    const HANDLE handle = use == NewFile::scratch
        ? CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)
        : CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        file = fileOf(handle);
        return Created::made;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS)
        return Created::taken;
    reason = Cause::system(code);
    return Created::failed;
}

bool openUnnamed(const fs::path&, NewFile, File&, Cause&)
{
    return true;
}

bool canNameUnnamedFiles() noexcept
{
    return false;
}

Created nameUnnamed(File, const fs::path&, Cause& reason)
{
    reason = Cause::system(ERROR_NOT_SUPPORTED);
    return Created::failed;
}

// ReplaceFileW does it at commit.
void keepOwnerAndMode(File, const fs::path&) noexcept {}

bool moveOver(File& file, const fs::path& from, const fs::path& to, Cause& reason)
{
    closeFile(file);
    const DWORD attributes = GetFileAttributesW(to.c_str());
    bool moved = false;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW keeps the old file's attributes, owner and security.
        // Where it fails the plain rename below still replaces the file
        // whole (and without a backup name, ERROR_UNABLE_TO_MOVE_REPLACEMENT
        // means the old file is gone and the new one keeps its temporary
        // name, which the rename then fixes).
        std::error_code ec;
        const fs::path absoluteTarget = fs::absolute(to, ec);
        const fs::path absoluteTemporary = fs::absolute(from, ec);
        moved = !ec && ReplaceFileW(absoluteTarget.c_str(), absoluteTemporary.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
    }
    if (!moved && !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = lastError();
        return false;
    }
    return true;
}

// MOVEFILE_WRITE_THROUGH has made the rename durable.
void syncFolder(const fs::path&) noexcept {}

void removeFile(const wchar_t* path) noexcept
{
    DeleteFileW(path);
}

namespace {

void (*gCleanup)() noexcept = nullptr;

// Held while files are put in place; the console's control handler, which
// runs on a thread of its own, waits for it, so that an interrupted run puts
// all its files in place or none and no rewrite in place stops half-way.
std::recursive_mutex gPuttingInPlace;

BOOL WINAPI onConsoleEvent(DWORD)
{
    const std::lock_guard<std::recursive_mutex> wait(gPuttingInPlace);
    gCleanup();
    return FALSE;  // and let the default handler end the process
}

}  // namespace

void removeOnInterruption(void (*cleanup)() noexcept)
{
    static std::once_flag once;
    std::call_once(once, [cleanup] {
        gCleanup = cleanup;
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    });
}

void holdInterruptions() noexcept
{
    gPuttingInPlace.lock();
}

void releaseInterruptions() noexcept
{
    gPuttingInPlace.unlock();
}

}  // namespace vormelin::files::sys
