// The terrain cache's file system calls on Windows: CreateFileW with
// FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction in the
// cache's place is opened as itself and refused, and GetFileType, so a
// device or pipe is never read.
#include "earth/world/CacheFiles.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <process.h>

#include <algorithm>
#include <string>

namespace vormelin::world::cachefiles {
namespace {

// FILETIME counts 100 ns from 1601; FileFacts counts ns from 1970.
constexpr std::int64_t kFileTimeOf1970 = 116444736000000000;

std::string reasonOf(DWORD error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 && text ? std::string(text, length) : "Windows error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

FileFailure systemFailure(DWORD error)
{
    const bool full = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
    return {full ? FileFailure::Kind::diskFull : FileFailure::Kind::system, reasonOf(error)};
}

std::int64_t nanosecondsOf(const FILETIME& time)
{
    const std::int64_t ticks = (std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return (ticks - kFileTimeOf1970) * 100;
}

// Closes a handle at the end of a scope.
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

}  // namespace

FileFacts lookAt(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts))
        return {};
    FileFacts found;
    if (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        found.kind = FileKind::other;
    else if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        found.kind = FileKind::folder;
    else
        found.kind = FileKind::regular;
    found.bytes = (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
    found.modified = nanosecondsOf(facts.ftLastWriteTime);
    return found;
}

Result<std::string, FileFailure> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return fail(FileFailure{FileFailure::Kind::notRegular, reasonOf(error)});
        return fail(systemFailure(error));
    }
    BY_HANDLE_FILE_INFORMATION facts{};
    if (GetFileType(file.handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.handle, &facts)
        || (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return fail(FileFailure{FileFailure::Kind::notRegular, "not a regular file"});
    const std::uint64_t size = (std::uint64_t{facts.nFileSizeHigh} << 32) | facts.nFileSizeLow;
    if (size > maxBytes)
        return fail(FileFailure{FileFailure::Kind::tooLarge, "longer than " + std::to_string(maxBytes) + " bytes"});
    // One byte more than the file says, to see it grow while it is read.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD read = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        if (!ReadFile(file.handle, bytes.data() + got, wanted, &read, nullptr))
            return fail(systemFailure(GetLastError()));
        if (read == 0)
            break;
        got += read;
    }
    if (got > size)
        return fail(FileFailure{FileFailure::Kind::tooLarge, "it grew while it was read"});
    bytes.resize(got);
    return bytes;
}

Result<void, FileFailure> writeNewFile(const std::filesystem::path& path, std::string_view first,
                                       std::string_view second)
{
    Handle file{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE)
        return fail(systemFailure(GetLastError()));
    for (std::string_view piece : {first, second}) {
        while (!piece.empty()) {
            DWORD written = 0;
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
            if (!WriteFile(file.handle, piece.data(), wanted, &written, nullptr))
                return fail(systemFailure(GetLastError()));
            if (written == 0)
                return fail(systemFailure(ERROR_DISK_FULL));
            piece.remove_prefix(written);
        }
    }
    const HANDLE handle = file.handle;
    file.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle))
        return fail(systemFailure(GetLastError()));
    return {};
}

Result<void, FileFailure> replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return fail(systemFailure(GetLastError()));
    return {};
}

Result<void, FileFailure> makeFolder(const std::filesystem::path& path)
{
    if (CreateDirectoryW(path.c_str(), nullptr))
        return {};
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS)
        return fail(FileFailure{FileFailure::Kind::exists, reasonOf(error)});
    return fail(systemFailure(error));
}

bool removeName(const std::filesystem::path& path)
{
    return DeleteFileW(path.c_str()) != 0;
}

void removeFolder(const std::filesystem::path& path)
{
    RemoveDirectoryW(path.c_str());
}

void markUsed(const std::filesystem::path& path)
{
    Handle file{CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE)
        return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file.handle, nullptr, nullptr, &now);
}

std::int64_t nowNanoseconds()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return nanosecondsOf(now);
}

unsigned long processId()
{
    return static_cast<unsigned long>(_getpid());
}

Result<std::filesystem::path, std::string> userCacheFolder()
{
    // The user's local application data (not roaming: the cache is large and
    // can be fetched again).
    wchar_t* folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)) || !folder) {
        CoTaskMemFree(folder);
        return fail(std::string("there is no folder for the terrain cache: Windows names no local application "
                                "data folder for this user; give one with --cache DIR"));
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path / L"vormelin" / L"terrain";
}

}  // namespace vormelin::world::cachefiles
