#include "files/TextFile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "files/FileTarget.h"
#include "files/SystemReason.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <csignal>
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

std::string fileDisplayName(const fs::path& path)
{
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// A stream's bytes wait in memory up to this much, then in a temporary file.
constexpr std::size_t kSpoolMemory = std::size_t{8} << 20;

// Why something failed, until a FileError says it: the kind of failure, the
// system's code where the system refused, and the English words of the
// failures that are this program's own. A FileError's reason is its English.
struct Cause {
    FileProblem problem = FileProblem::Other;
    std::uint32_t code = 0;  // for FileProblem::System
    std::string words;       // for every other kind
    bool partlyRewritten = false;

    Cause() = default;
    Cause(const char* english) : words(english) {}
    Cause(std::string english) : words(std::move(english)) {}
    Cause(FileProblem kind, const char* english) : problem(kind), words(english) {}

    static Cause system(unsigned long systemCode)
    {
        Cause cause;
        cause.problem = FileProblem::System;
        cause.code = static_cast<std::uint32_t>(systemCode);
        return cause;
    }
    bool empty() const noexcept { return problem == FileProblem::Other && words.empty(); }

    std::string english() const
    {
        std::string text = problem == FileProblem::System ? systemReason(code, ReasonLanguage::English) : words;
        if (partlyRewritten)
            text += "; the file may be partly rewritten";
        return text;
    }
};

Cause partlyRewritten(Cause cause)
{
    cause.partlyRewritten = true;
    return cause;
}

const Cause kNoTemporary{FileProblem::NoTemporary, "cannot create a temporary file"};
const Cause kOutOfMemory{FileProblem::OutOfMemory, "out of memory"};

FileError fileError(std::string name, const Cause& cause, bool writing)
{
    return FileError{std::move(name), cause.english(), writing, cause.problem, cause.code, cause.partlyRewritten};
}

FileError readError(const fs::path& path, const Cause& cause)
{
    return fileError(fileDisplayName(path), cause, false);
}

FileError writeError(const std::string& name, const Cause& cause)
{
    return fileError(name, cause, true);
}

// A name for a temporary in folder, unique within this process; creating it
// exclusively makes it unique across processes too.
fs::path temporaryIn(const fs::path& folder, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    const std::string name = ".vormelin-" + std::to_string(pid) + "-" + std::to_string(counter++) + "-"
        + std::to_string(attempt) + ".tmp";
    return folder.empty() ? fs::path(name) : folder / name;
}

fs::path folderOf(const fs::path& file)
{
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

fs::path temporaryFolder()
{
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        folder = ".";
    return folder;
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

// --- Temporaries that have a name, removed if the program is interrupted ---
//
// The list is read by a signal handler (or, on Windows, the console's control
// handler thread), so it is a fixed array of slots that are claimed, filled
// and published with atomics, and the handler only calls unlink.

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

constexpr int kTemporarySlots = 64;
constexpr std::size_t kSlotChars = 4096;

struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 a live temporary
    NativeChar path[kSlotChars];
};

TemporarySlot gTemporaries[kTemporarySlots];

void removeLiveTemporaries() noexcept
{
    for (TemporarySlot& slot : gTemporaries) {
        if (slot.state.load(std::memory_order_acquire) != 2)
            continue;
#ifdef _WIN32
        DeleteFileW(slot.path);
#else
        ::unlink(slot.path);
#endif
    }
}

#ifdef _WIN32

// Held while files are put in place; the console's control handler, which
// runs on a thread of its own, waits for it, so that an interrupted run puts
// all its files in place or none and no rewrite in place stops half-way.
std::recursive_mutex gPuttingInPlace;

class TerminatingSignalsHeld {
public:
    TerminatingSignalsHeld() { gPuttingInPlace.lock(); }
    ~TerminatingSignalsHeld() { gPuttingInPlace.unlock(); }
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;
};

BOOL WINAPI onConsoleEvent(DWORD)
{
    const std::lock_guard<std::recursive_mutex> wait(gPuttingInPlace);
    removeLiveTemporaries();
    return FALSE;  // and let the default handler end the process
}

void installCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] { SetConsoleCtrlHandler(onConsoleEvent, TRUE); });
}

#else

void onTerminatingSignal(int signal)
{
    const int savedErrno = errno;
    removeLiveTemporaries();
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal stays blocked
    // until the handler returns and then ends the process as it would have.
    ::raise(signal);
}

// Only where the program left the default action: a program with handlers
// of its own keeps them.
void installCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = onTerminatingSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            sigaction(signal, &action, nullptr);
        }
    });
}

// Holds SIGINT, SIGTERM and SIGHUP back from this thread while files are
// put in place, so that a run interrupted then still puts all its files in
// place (or, had the signal come before, none) and no rewrite in place stops
// half-way; a signal that came meanwhile takes effect when this ends.
// Renames take microseconds; a rewrite in place as long as writing the file.
class TerminatingSignalsHeld {
public:
    TerminatingSignalsHeld() noexcept
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signal);
        blocked_ = pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~TerminatingSignalsHeld()
    {
        if (blocked_)
            pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

private:
    sigset_t previous_{};
    bool blocked_ = false;
};

#endif

// Puts path on the list; returns its slot, or -1 if the list is full or the
// path too long (the temporary then works, but is not removed on a signal).
int registerTemporary(const fs::path& path) noexcept
{
    installCleanup();
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    const auto& text = (ec ? path : absolute).native();
    if (text.size() >= kSlotChars)
        return -1;
    for (int k = 0; k < kTemporarySlots; ++k) {
        int expected = 0;
        if (!gTemporaries[k].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        std::memcpy(gTemporaries[k].path, text.c_str(), (text.size() + 1) * sizeof(NativeChar));
        gTemporaries[k].state.store(2, std::memory_order_release);
        return k;
    }
    return -1;
}

void unregisterTemporary(int& slot) noexcept
{
    if (slot >= 0)
        gTemporaries[slot].state.store(0, std::memory_order_release);
    slot = -1;
}

// --- The platform's files ---

#ifdef _WIN32

using Native = HANDLE;
Native noFile() noexcept { return INVALID_HANDLE_VALUE; }

Cause systemMessage(DWORD code)
{
    return Cause::system(code);
}

Cause lastError()
{
    return systemMessage(GetLastError());
}

Cause isDirectoryReason()
{
    return Cause(FileProblem::IsDirectory, "Is a directory");
}

void closeFile(Native& handle) noexcept
{
    if (handle != noFile())
        CloseHandle(handle);
    handle = noFile();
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
            why = systemMessage(code);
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

// Reads up to room bytes at offset; 0 at the end, -1 on failure.
long long readAt(HANDLE handle, char* into, std::size_t room, std::uint64_t offset, Cause& reason)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(handle, into, static_cast<DWORD>(room), &got, &at))
        return got;
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    reason = lastError();
    return -1;
}

bool syncFile(HANDLE handle, Cause& reason)
{
    if (FlushFileBuffers(handle))
        return true;
    reason = lastError();
    return false;
}

// An unnamed file for bytes on their way: the system deletes it when it is
// closed, also if the program ends abruptly.
Native openScratchFile(const fs::path& folder, Cause& reason)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path name = temporaryIn(folder, attempt);
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return handle;
        if (GetLastError() != ERROR_FILE_EXISTS) {
            reason = lastError();
            return noFile();
        }
    }
    reason = kNoTemporary;
    return noFile();
}

#else

using Native = int;
constexpr Native noFile() noexcept { return -1; }

Cause systemMessage(int code)
{
    return Cause::system(static_cast<unsigned long>(code));
}

Cause isDirectoryReason()
{
    return systemMessage(EISDIR);
}

void closeFile(Native& fd) noexcept
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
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
                    why = systemMessage(errno);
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
            reason = systemMessage(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long long readAt(int fd, char* into, std::size_t room, std::uint64_t offset, Cause& reason)
{
    for (;;) {
        const ssize_t got = ::pread(fd, into, room, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            reason = systemMessage(errno);
            return -1;
        }
    }
}

bool syncFile(int fd, Cause& reason)
{
    if (::fsync(fd) == 0)
        return true;
    reason = systemMessage(errno);
    return false;
}

std::atomic<bool> gUnnamedAllowed{true};

// Whether an unnamed file can be given a name later: linkat reaches it
// through /proc.
bool canLinkUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can && gUnnamedAllowed.load(std::memory_order_relaxed);
}

// The file system has no unnamed files (or the kernel does not know them).
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// An unnamed file for bytes on their way, gone when it is closed.
Native openScratchFile(const fs::path& folder, Cause& reason)
{
    if (gUnnamedAllowed.load(std::memory_order_relaxed)) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (!noUnnamedFiles(errno)) {
            reason = systemMessage(errno);
            return -1;
        }
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const fs::path name = temporaryIn(folder, attempt);
        const int named = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (named >= 0) {
            ::unlink(name.c_str());
            return named;
        }
        if (errno != EEXIST) {
            reason = systemMessage(errno);
            return -1;
        }
    }
    reason = kNoTemporary;
    return -1;
}

#endif

// Bytes held for a target that may only see them at commit: in memory up to
// kSpoolMemory, then in an unnamed scratch file.
class Spool {
public:
    Spool() = default;
    ~Spool() { closeFile(file_); }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    void addFolder(fs::path folder) { folders_.push_back(std::move(folder)); }
    std::uint64_t size() const noexcept { return size_; }

    bool append(std::string_view bytes, Cause& reason)
    {
        if (file_ == noFile() && memory_.size() + bytes.size() <= kSpoolMemory) {
            try {
                memory_.append(bytes);
            } catch (const std::bad_alloc&) {
                reason = kOutOfMemory;
                return false;
            }
            size_ += bytes.size();
            return true;
        }
        if (file_ == noFile()) {
            for (const fs::path& folder : folders_) {
                file_ = openScratchFile(folder, reason);
                if (file_ != noFile())
                    break;
            }
            if (file_ == noFile())
                return false;
            if (!writeAll(file_, memory_, reason))
                return false;
            memory_ = std::string();
        }
        if (!writeAll(file_, bytes, reason))
            return false;
        size_ += bytes.size();
        return true;
    }

    // Takes bytes over as the whole content, where nothing is held yet.
    bool adopt(std::string&& bytes, Cause& reason)
    {
        if (size_ != 0 || file_ != noFile())
            return append(bytes, reason);
        memory_ = std::move(bytes);
        size_ = memory_.size();
        return true;
    }

    // Writes everything held to out, at out's current position.
    bool copyTo(Native out, Cause& reason)
    {
        if (file_ == noFile())
            return writeAll(out, memory_, reason);
        std::string buffer;
        try {
            buffer.resize(kChunk);
        } catch (const std::bad_alloc&) {
            reason = kOutOfMemory;
            return false;
        }
        for (std::uint64_t at = 0; at < size_;) {
            const long long got = readAt(file_, buffer.data(), buffer.size(), at, reason);
            if (got < 0)
                return false;
            if (got == 0) {
                reason = "the temporary file ended early";
                return false;
            }
            if (!writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)), reason))
                return false;
            at += static_cast<std::uint64_t>(got);
        }
        return true;
    }

private:
    std::string memory_;
    Native file_ = noFile();
    std::uint64_t size_ = 0;
    std::vector<fs::path> folders_;
};

}  // namespace

Result<std::string, FileError> readTextFile(const fs::path& path)
{
    std::string bytes;
    Cause reason;
    try {
#ifdef _WIN32
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return fail(readError(path, lastError()));
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(handle);
            return fail(readError(path, isDirectoryReason()));
        }
        const bool ok = readAll(handle, bytes, reason);
        CloseHandle(handle);
#else
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(readError(path, systemMessage(errno)));
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            return fail(readError(path, isDirectoryReason()));
        }
        const bool ok = readAll(fd, bytes, reason);
        ::close(fd);
#endif
        if (!ok)
            return fail(readError(path, reason));
    } catch (const std::bad_alloc&) {
        return fail(readError(path, Cause(FileProblem::OutOfMemory, "out of memory (the file is too large to load)")));
    } catch (const std::length_error&) {
        return fail(readError(path, Cause(FileProblem::TooLarge, "the file is too large to load")));
    }
    return bytes;
}

Result<std::string, FileError> readStandardInput()
{
    std::string bytes;
    Cause reason;
    try {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
        const bool ok = readAll(GetStdHandle(STD_INPUT_HANDLE), bytes, reason);
#else
        const bool ok = readAll(0, bytes, reason);
#endif
        if (!ok)
            return fail(fileError("standard input", reason, false));
    } catch (const std::bad_alloc&) {
        return fail(fileError("standard input", kOutOfMemory, false));
    }
    return bytes;
}

Result<void, FileError> writeStandardOutput(std::string_view bytes)
{
    Cause reason;
#ifdef _WIN32
    const bool ok = writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes, reason);
#else
    const bool ok = writeAll(1, bytes, reason);
#endif
    if (!ok)
        return fail(writeError("standard output", reason));
    return {};
}

// --- PendingFile ---

struct PendingFile::State {
    Kind kind = Kind::replaced;
    std::string name;
    fs::path target;           // replaced and inPlace: the file the links end in
    Native out = noFile();     // replaced: the temporary; inPlace: the target; stream: the stream
    bool ownsOut = true;
    fs::path temporary;        // replaced: the temporary's name; empty while it has none
    int slot = -1;             // the temporary's place on the list removed on a signal
    Spool spool;               // inPlace and stream: the bytes until commit
    std::uint64_t size = 0;
    bool finished = false;
    bool committed = false;
    bool failed = false;
    Cause failure;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { discard(); }

    FileError error() const { return writeError(name, failure); }

    Failure<FileError> failWith(Cause reason)
    {
        failed = true;
        failure = std::move(reason);
        if (kind == Kind::replaced)
            discard();  // give the disk space back now
        return fail(error());
    }

    void discard() noexcept
    {
        if (ownsOut)
            closeFile(out);
        out = noFile();
        if (!temporary.empty()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            temporary.clear();
        }
        unregisterTemporary(slot);
    }

    bool openTemporaryBeside(Cause& reason);
    bool commitReplaced(Cause& reason);
    bool commitInPlace(Cause& reason);
};

// The temporary that will replace target: unnamed where the system can link
// it in later, else a named one on the list removed on a signal.
bool PendingFile::State::openTemporaryBeside(Cause& reason)
{
    const fs::path folder = folderOf(target);
#ifdef _WIN32
    for (unsigned attempt = 0; attempt < 100 && out == noFile(); ++attempt) {
        const fs::path candidate = temporaryIn(folder, attempt);
        slot = registerTemporary(candidate);
        out = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != noFile()) {
            temporary = candidate;
            break;
        }
        const DWORD code = GetLastError();
        unregisterTemporary(slot);
        if (code != ERROR_FILE_EXISTS) {
            reason = systemMessage(code);
            return false;
        }
    }
    if (out == noFile()) {
        reason = kNoTemporary;
        return false;
    }
    // ReplaceFileW gives the new file the old one's attributes and security
    // at commit.
    return true;
#else
    if (canLinkUnnamedFiles()) {
        out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (out < 0 && !noUnnamedFiles(errno)) {
            reason = systemMessage(errno);
            return false;
        }
    }
    for (unsigned attempt = 0; attempt < 100 && out < 0; ++attempt) {
        const fs::path candidate = temporaryIn(folder, attempt);
        slot = registerTemporary(candidate);
        out = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out >= 0) {
            temporary = candidate;
            break;
        }
        const int error = errno;
        unregisterTemporary(slot);
        if (error != EEXIST) {
            reason = systemMessage(error);
            return false;
        }
    }
    if (out < 0) {
        reason = kNoTemporary;
        return false;
    }
    // The new file keeps the old one's owner and group where this process
    // may set them (the group alone where only that is allowed), and its
    // mode; owner first, as a change of owner clears the set-id bits.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (::fchown(out, old.st_uid, old.st_gid) != 0)
            (void)::fchown(out, static_cast<uid_t>(-1), old.st_gid);
        (void)::fchmod(out, old.st_mode & 07777);
    }
    return true;
#endif
}

bool PendingFile::State::commitReplaced(Cause& reason)
{
#ifdef _WIN32
    closeFile(out);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    bool moved = false;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW keeps the old file's attributes, owner and security.
        // Where it fails the plain rename below still replaces the file
        // whole (and without a backup name, ERROR_UNABLE_TO_MOVE_REPLACEMENT
        // means the old file is gone and the new one keeps its temporary
        // name, which the rename then fixes).
        std::error_code ec;
        const fs::path absoluteTarget = fs::absolute(target, ec);
        const fs::path absoluteTemporary = fs::absolute(temporary, ec);
        moved = !ec && ReplaceFileW(absoluteTarget.c_str(), absoluteTemporary.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
    }
    if (!moved && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = lastError();
        return false;
    }
    temporary.clear();
    unregisterTemporary(slot);
    return true;
#else
    if (temporary.empty()) {
        // Give the unnamed file a name beside the target, then rename it over
        // the target: link cannot replace a file.
        const std::string self = "/proc/self/fd/" + std::to_string(out);
        for (unsigned attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
            const fs::path candidate = temporaryIn(folderOf(target), attempt);
            slot = registerTemporary(candidate);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary = candidate;
                break;
            }
            const int error = errno;
            unregisterTemporary(slot);
            if (error != EEXIST) {
                reason = systemMessage(error);
                return false;
            }
        }
        if (temporary.empty()) {
            reason = Cause(FileProblem::NoTemporary, "cannot name the temporary file");
            return false;
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        reason = systemMessage(errno);
        return false;
    }
    temporary.clear();
    unregisterTemporary(slot);
    closeFile(out);
    // Make the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
#endif
}

bool PendingFile::State::commitInPlace(Cause& reason)
{
    const std::uint64_t bytes = spool.size();
#ifdef _WIN32
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
    if (!SetFileInformationByHandle(out, FileAllocationInfo, &room, sizeof room)
        && GetLastError() == ERROR_DISK_FULL) {
        reason = lastError();
        return false;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(out, start, nullptr, FILE_BEGIN)) {
        reason = lastError();
        return false;
    }
    if (!spool.copyTo(out, reason)) {
        reason.partlyRewritten = true;
        return false;
    }
    if (!SetEndOfFile(out) || !FlushFileBuffers(out)) {
        reason = partlyRewritten(lastError());
        return false;
    }
#else
#ifdef __linux__
    // Reserve the room first, so that a full disk stops the rewrite before
    // it starts.
    if (bytes > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0
        && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        reason = systemMessage(errno);
        return false;
    }
#endif
    if (::lseek(out, 0, SEEK_SET) != 0) {
        reason = systemMessage(errno);
        return false;
    }
    if (!spool.copyTo(out, reason)) {
        reason.partlyRewritten = true;
        return false;
    }
    if (::ftruncate(out, static_cast<off_t>(bytes)) != 0 || ::fsync(out) != 0) {
        reason = partlyRewritten(systemMessage(errno));
        return false;
    }
#endif
    closeFile(out);
    return true;
}

PendingFile::PendingFile() noexcept = default;
PendingFile::~PendingFile() = default;
PendingFile::PendingFile(PendingFile&& other) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& other) noexcept = default;

PendingFile::Kind PendingFile::kind() const noexcept
{
    return state_ ? state_->kind : Kind::replaced;
}

const std::string& PendingFile::displayName() const noexcept
{
    static const std::string none;
    return state_ ? state_->name : none;
}

std::uint64_t PendingFile::size() const noexcept
{
    return state_ ? state_->size : 0;
}

Result<PendingFile, FileError> PendingFile::create(const fs::path& path)
{
    PendingFile pending;
    pending.state_ = std::make_unique<State>();
    State& state = *pending.state_;
    state.name = fileDisplayName(path);
    if (path.empty())
        return fail(writeError(state.name, Cause(FileProblem::NoFileName, "no file name given")));
    const Result<FileTarget, std::string> target = resolveFileTarget(path);
    if (!target)
        return fail(writeError(state.name, target.error()));

    Cause reason;
    switch (target->kind) {
    case FileTarget::Kind::directory:
        return fail(writeError(state.name, isDirectoryReason()));

    case FileTarget::Kind::descriptor:
        state.kind = Kind::stream;
        state.spool.addFolder(temporaryFolder());
#ifndef _WIN32
        {
            const int flags = ::fcntl(target->descriptor, F_GETFL);
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
                return fail(writeError(state.name, systemMessage(EBADF)));
            state.out = ::fcntl(target->descriptor, F_DUPFD_CLOEXEC, 3);
            if (state.out < 0)
                return fail(writeError(state.name, systemMessage(errno)));
        }
#endif
        return pending;

    case FileTarget::Kind::stream:
        state.kind = Kind::stream;
        state.spool.addFolder(temporaryFolder());
#ifdef _WIN32
        state.out = CreateFileW(target->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (state.out == noFile())
            return fail(writeError(state.name, lastError()));
#else
        do
            state.out = ::open(target->path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (state.out < 0 && errno == EINTR);
        if (state.out < 0)
            return fail(writeError(state.name, systemMessage(errno)));
#endif
        return pending;

    case FileTarget::Kind::regular:
        if (target->links > 1) {
            state.kind = Kind::inPlace;
            state.target = target->path;
            state.spool.addFolder(folderOf(target->path));
            state.spool.addFolder(temporaryFolder());
#ifdef _WIN32
            state.out = CreateFileW(target->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (state.out == noFile())
                return fail(writeError(state.name, lastError()));
#else
            state.out = ::open(target->path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (state.out < 0)
                return fail(writeError(state.name, systemMessage(errno)));
#endif
            return pending;
        }
        [[fallthrough]];
    case FileTarget::Kind::absent:
        state.kind = Kind::replaced;
        state.target = target->path;
        if (!state.openTemporaryBeside(reason))
            return fail(writeError(state.name, reason.empty() ? kNoTemporary : reason));
        return pending;
    }
    return fail(writeError(state.name, "cannot tell what kind of file this is"));
}

Result<PendingFile, FileError> PendingFile::standardOutput()
{
    PendingFile pending;
    pending.state_ = std::make_unique<State>();
    State& state = *pending.state_;
    state.name = "standard output";
    state.kind = Kind::stream;
    state.spool.addFolder(temporaryFolder());
#ifdef _WIN32
    state.out = GetStdHandle(STD_OUTPUT_HANDLE);
    state.ownsOut = false;
    if (state.out == noFile() || state.out == nullptr)
        return fail(writeError(state.name, "there is no standard output"));
#else
    state.out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (state.out < 0)
        return fail(writeError(state.name, systemMessage(errno)));
#endif
    return pending;
}

Result<PendingFile, FileError> PendingFile::prepare(const fs::path& path, std::string_view bytes)
{
    Result<PendingFile, FileError> pending = create(path);
    if (!pending)
        return pending;
    if (const auto appended = pending->append(bytes); !appended)
        return fail(appended.error());
    if (const auto finished = pending->finish(); !finished)
        return fail(finished.error());
    return pending;
}

Result<void, FileError> PendingFile::append(std::string_view bytes)
{
    if (!state_)
        return fail(writeError("", "nothing to write to"));
    State& state = *state_;
    if (state.failed)
        return fail(state.error());
    if (state.finished)
        return state.failWith("written after it was finished");
    Cause reason;
    const bool ok = state.kind == Kind::replaced ? writeAll(state.out, bytes, reason)
                                                 : state.spool.append(bytes, reason);
    if (!ok)
        return state.failWith(reason);
    state.size += bytes.size();
    return {};
}

Result<void, FileError> PendingFile::appendOwned(std::string&& bytes)
{
    if (!state_ || state_->kind == Kind::replaced || state_->failed || state_->finished)
        return append(bytes);
    State& state = *state_;
    Cause reason;
    const std::size_t size = bytes.size();
    if (!state.spool.adopt(std::move(bytes), reason))
        return state.failWith(reason);
    state.size += size;
    return {};
}

Result<void, FileError> PendingFile::finish()
{
    if (!state_)
        return fail(writeError("", "nothing to write to"));
    State& state = *state_;
    if (state.failed)
        return fail(state.error());
    if (state.finished)
        return {};
    Cause reason;
    if (state.kind == Kind::replaced && !syncFile(state.out, reason))
        return state.failWith(reason);
    state.finished = true;
    return {};
}

Result<void, FileError> PendingFile::commit()
{
    if (const auto finished = finish(); !finished)
        return finished;
    State& state = *state_;
    if (state.committed)
        return {};
    Cause reason;
    bool ok = true;
    switch (state.kind) {
    case Kind::replaced: {
        const TerminatingSignalsHeld held;
        ok = state.commitReplaced(reason);
        break;
    }
    case Kind::inPlace: {
        const TerminatingSignalsHeld held;
        ok = state.commitInPlace(reason);
        break;
    }
    case Kind::stream:
        ok = state.spool.copyTo(state.out, reason);
        break;
    }
    if (!ok)
        return state.failWith(reason);
    state.committed = true;
    state.discard();
    return {};
}

void allowUnnamedTemporaries([[maybe_unused]] bool allowed) noexcept
{
#ifndef _WIN32
    gUnnamedAllowed.store(allowed, std::memory_order_relaxed);
#endif
}

Result<void, FileError> commitAll(std::span<PendingFile> files)
{
    for (PendingFile& file : files)
        if (const auto finished = file.finish(); !finished)
            return finished;
    for (PendingFile& file : files)
        if (file.kind() == PendingFile::Kind::stream)
            if (const auto committed = file.commit(); !committed)
                return committed;
    // The files go in place together: a signal now waits until all are.
    const TerminatingSignalsHeld held;
    for (const PendingFile::Kind kind : {PendingFile::Kind::inPlace, PendingFile::Kind::replaced})
        for (PendingFile& file : files)
            if (file.kind() == kind)
                if (const auto committed = file.commit(); !committed)
                    return committed;
    return {};
}

Result<void, FileError> writeTextFile(const fs::path& path, std::string_view bytes)
{
    Result<PendingFile, FileError> pending = PendingFile::prepare(path, bytes);
    if (!pending)
        return fail(std::move(pending).error());
    return pending->commit();
}

}  // namespace vormelin
