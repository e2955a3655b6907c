#include "files/TextFile.h"

#include "files/SystemReason.h"

#include <atomic>
#include <new>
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

namespace fs = std::filesystem;

namespace vormelin {

std::string FileError::message() const
{
    return std::string(writing ? "cannot write " : "cannot read ") + path + ": " + reason;
}

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

std::string displayName(const fs::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}

// Why something failed, before it is put into words.
struct Cause {
    FileProblem problem = FileProblem::System;
    std::uint32_t code = 0;  // for FileProblem::System
};

Cause systemCause(unsigned long code)
{
    return {FileProblem::System, static_cast<std::uint32_t>(code)};
}

std::string englishReason(const Cause& cause)
{
    switch (cause.problem) {
    case FileProblem::System:
        return systemReason(cause.code, ReasonLanguage::English);
    case FileProblem::IsDirectory:
        return "Is a directory";
    case FileProblem::OutOfMemory:
        return "out of memory (the file is too large to load)";
    case FileProblem::TooLarge:
        return "the file is too large to load";
    case FileProblem::NoFileName:
        return "no file name given";
    case FileProblem::NoTemporary:
        return "cannot create a temporary file";
    }
    return "unknown failure";
}

FileError fileError(std::string name, const Cause& cause, bool writing)
{
    return FileError{std::move(name), englishReason(cause), writing, cause.problem, cause.code};
}

FileError readError(const fs::path& path, const Cause& cause)
{
    return fileError(displayName(path), cause, false);
}

FileError writeError(const std::string& name, const Cause& cause)
{
    return fileError(name, cause, true);
}

// A name for the temporary beside the target, unique within this process;
// creating it exclusively makes it unique across processes too.
fs::path temporaryBeside(const fs::path& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    const std::string name = ".vormelin-" + std::to_string(pid) + "-" + std::to_string(counter++) + "-"
        + std::to_string(attempt) + ".tmp";
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(name) : folder / name;
}

// Reads until end of file straight into bytes, whose capacity the caller may
// have set to the file's size; only the final probe for the end goes through
// a small buffer, so a file of known size is never copied or over-allocated.
template <typename ReadSome>
bool readAllWith(ReadSome readSome, std::string& bytes, Cause& reason)
{
    for (;;) {
        const std::size_t at = bytes.size();
        const std::size_t room = bytes.capacity() - at;
        long long got;
        if (room >= 4096) {
            bytes.resize(at + room);
            got = readSome(bytes.data() + at, room, reason);
            bytes.resize(at + static_cast<std::size_t>(got > 0 ? got : 0));
        } else {
            char probe[65536];
            got = readSome(probe, sizeof probe, reason);
            if (got > 0)
                bytes.append(probe, static_cast<std::size_t>(got));
        }
        if (got < 0)
            return false;
        if (got == 0)
            return true;
    }
}

#ifdef _WIN32

Cause lastError()
{
    return systemCause(GetLastError());
}

bool readAll(HANDLE handle, std::string& bytes, Cause& reason)
{
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    return readAllWith(
        [handle](char* into, std::size_t room, Cause& why) -> long long {
            DWORD got = 0;
            const DWORD part = static_cast<DWORD>(room < kChunk * 64 ? room : kChunk * 64);
            if (ReadFile(handle, into, part, &got, nullptr))
                return got;
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE)
                return 0;
            why = systemCause(code);
            return -1;
        },
        bytes, reason);
}

bool writeAll(HANDLE handle, std::string_view bytes, Cause& reason)
{
    while (!bytes.empty()) {
        const DWORD part = static_cast<DWORD>(bytes.size() < kChunk ? bytes.size() : kChunk);
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), part, &written, nullptr)) {
            reason = lastError();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

#else

Cause errnoCause(int code)
{
    return systemCause(static_cast<unsigned long>(code));
}

bool readAll(int fd, std::string& bytes, Cause& reason)
{
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    return readAllWith(
        [fd](char* into, std::size_t room, Cause& why) -> long long {
            for (;;) {
                const ssize_t got = ::read(fd, into, room < kChunk * 64 ? room : kChunk * 64);
                if (got >= 0)
                    return got;
                if (errno != EINTR) {
                    why = errnoCause(errno);
                    return -1;
                }
            }
        },
        bytes, reason);
}

bool writeAll(int fd, std::string_view bytes, Cause& reason)
{
    while (!bytes.empty()) {
        const std::size_t part = bytes.size() < kChunk ? bytes.size() : kChunk;
        const ssize_t written = ::write(fd, bytes.data(), part);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            reason = errnoCause(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

#endif

}  // namespace

ReadResult readTextFile(const fs::path& path)
{
    ReadResult result;
    Cause reason;
    try {
#ifdef _WIN32
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            result.error = readError(path, lastError());
            return result;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(handle);
            result.error = readError(path, Cause{FileProblem::IsDirectory});
            return result;
        }
        const bool ok = readAll(handle, result.bytes, reason);
        CloseHandle(handle);
#else
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            result.error = readError(path, errnoCause(errno));
            return result;
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            result.error = readError(path, errnoCause(EISDIR));
            return result;
        }
        const bool ok = readAll(fd, result.bytes, reason);
        ::close(fd);
#endif
        if (!ok) {
            result.bytes.clear();
            result.error = readError(path, reason);
        }
    } catch (const std::bad_alloc&) {
        result.bytes = std::string();
        result.error = readError(path, Cause{FileProblem::OutOfMemory});
    } catch (const std::length_error&) {
        result.bytes = std::string();
        result.error = readError(path, Cause{FileProblem::TooLarge});
    }
    return result;
}

ReadResult readStandardInput()
{
    ReadResult result;
    Cause reason;
    try {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
        const bool ok = readAll(GetStdHandle(STD_INPUT_HANDLE), result.bytes, reason);
#else
        const bool ok = readAll(0, result.bytes, reason);
#endif
        if (!ok)
            result.error = fileError("standard input", reason, false);
    } catch (const std::bad_alloc&) {
        result.bytes = std::string();
        result.error = fileError("standard input", Cause{FileProblem::OutOfMemory}, false);
    }
    return result;
}

std::optional<FileError> writeStandardOutput(std::string_view bytes)
{
    Cause reason;
#ifdef _WIN32
    const bool ok = writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes, reason);
#else
    const bool ok = writeAll(1, bytes, reason);
#endif
    if (!ok)
        return writeError("standard output", reason);
    return std::nullopt;
}

PendingFile::~PendingFile()
{
    discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      displayName_(std::move(other.displayName_))
{
    other.temporary_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        displayName_ = std::move(other.displayName_);
        other.temporary_.clear();
    }
    return *this;
}

void PendingFile::discard() noexcept
{
    if (temporary_.empty())
        return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    temporary_.clear();
}

PendingFile PendingFile::prepare(const fs::path& path, std::string_view bytes, std::optional<FileError>& error)
{
    PendingFile pending;
    pending.displayName_ = displayName(path);
    error.reset();
    if (path.empty()) {
        error = writeError(pending.displayName_, Cause{FileProblem::NoFileName});
        return pending;
    }

    // Replace what a link points to, not the link.
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec)
            target = resolved;
    }
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) {
#ifdef _WIN32
        error = writeError(pending.displayName_, Cause{FileProblem::IsDirectory});
#else
        error = writeError(pending.displayName_, errnoCause(EISDIR));
#endif
        return pending;
    }
    pending.target_ = target;

    Cause reason{FileProblem::NoTemporary};
#ifdef _WIN32
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        pending.temporary_ = temporaryBeside(target, attempt);
        handle = CreateFileW(pending.temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            reason = lastError();
            break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        pending.temporary_.clear();
        error = writeError(pending.displayName_, reason);
        return pending;
    }
    bool ok = writeAll(handle, bytes, reason);
    if (ok && !FlushFileBuffers(handle)) {
        reason = lastError();
        ok = false;
    }
    CloseHandle(handle);
#else
    // Something that is not a regular file (a device, a pipe) is written in
    // place: renaming over it would replace the device node itself.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = fd >= 0;
        if (!ok)
            reason = errnoCause(errno);
        else
            ok = writeAll(fd, bytes, reason);
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            reason = errnoCause(errno);
            ok = false;
        }
        if (!ok)
            error = writeError(pending.displayName_, reason);
        pending.target_.clear();  // nothing to commit
        return pending;
    }
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        pending.temporary_ = temporaryBeside(target, attempt);
        fd = ::open(pending.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            reason = errnoCause(errno);
            break;
        }
    }
    if (fd < 0) {
        pending.temporary_.clear();
        error = writeError(pending.displayName_, reason);
        return pending;
    }
    // A replaced file keeps its permissions.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        (void)fchmod(fd, old.st_mode & 07777);
    bool ok = writeAll(fd, bytes, reason);
    if (ok && fsync(fd) != 0) {
        reason = errnoCause(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        reason = errnoCause(errno);
        ok = false;
    }
#endif
    if (!ok) {
        pending.discard();
        error = writeError(pending.displayName_, reason);
    }
    return pending;
}

std::optional<FileError> PendingFile::commit()
{
    if (temporary_.empty())
        return std::nullopt;  // written in place, or nothing prepared
#ifdef _WIN32
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const Cause reason = lastError();
        discard();
        return writeError(displayName_, reason);
    }
#else
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const Cause reason = errnoCause(errno);
        discard();
        return writeError(displayName_, reason);
    }
    // Make the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    const fs::path folder = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)fsync(dirFd);
        ::close(dirFd);
    }
#endif
    temporary_.clear();
    return std::nullopt;
}

std::optional<FileError> writeTextFile(const fs::path& path, std::string_view bytes)
{
    std::optional<FileError> error;
    PendingFile pending = PendingFile::prepare(path, bytes, error);
    if (error)
        return error;
    return pending.commit();
}

}  // namespace vormelin
