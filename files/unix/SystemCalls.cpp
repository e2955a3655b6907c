// The files layer's system calls on POSIX systems (detail/SystemCalls.h),
// with what Linux adds: unnamed temporaries (O_TMPFILE, named through
// /proc/self/fd with linkat), room reserved with fallocate, and writeback
// started with sync_file_range.
#include "files/detail/SystemCalls.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vormelin::files::sys {

namespace {

Cause systemMessage(int code)
{
    return Cause::system(static_cast<unsigned long>(code));
}

// The count a read or write returns, the call made again where a signal
// interrupted it; -1 with the reason where it failed.
template <typename Call>
long long countOf(Call call, Cause& reason)
{
    for (;;) {
        const ssize_t count = call();
        if (count >= 0)
            return count;
        if (errno != EINTR) {
            reason = systemMessage(errno);
            return -1;
        }
    }
}

// The descriptor that a name such as /dev/stdout, /dev/fd/3 or
// /proc/self/fd/3 stands for. Opening such a name would reach the file behind
// the descriptor, and replacing that file would throw away what the shell
// meant to keep (`>> log.txt`), so these are written through the descriptor.
std::optional<int> namedDescriptor(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return std::nullopt;
    const std::string text = absolute.string();
    if (text == "/dev/stdin")
        return 0;
    if (text == "/dev/stdout")
        return 1;
    if (text == "/dev/stderr")
        return 2;
    const std::string pid = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                          std::string_view("/proc/thread-self/fd/"), std::string_view(pid)}) {
        if (text.size() <= folder.size() || text.compare(0, folder.size(), folder) != 0)
            continue;
        int descriptor = -1;
        const char* first = text.data() + folder.size();
        const char* last = text.data() + text.size();
        const auto parsed = std::from_chars(first, last, descriptor);
        if (parsed.ec == std::errc() && parsed.ptr == last && descriptor >= 0)
            return descriptor;
    }
    return std::nullopt;
}

FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
}

FileTarget fromStat(const struct stat& info, fs::path path)
{
    FileTarget target;
    target.path = std::move(path);
    if (S_ISREG(info.st_mode)) {
        target.kind = FileTarget::Kind::regular;
        target.links = static_cast<std::uint64_t>(info.st_nlink);
        target.identity = identityOf(info);
    } else if (S_ISDIR(info.st_mode)) {
        target.kind = FileTarget::Kind::directory;
    } else {
        target.kind = FileTarget::Kind::stream;
    }
    return target;
}

// The user's message language with UTF-8 text, made once from the
// environment (LC_ALL, LC_MESSAGES, LANG), whatever the program's own
// setlocale did; null where the user's locale is not installed.
locale_t userMessagesLocale()
{
    static const locale_t made = []() -> locale_t {
        // The texts come in the character set of the locale's LC_CTYPE.
        if (const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
            if (const locale_t both = newlocale(LC_MESSAGES_MASK, "", utf8))
                return both;
            freelocale(utf8);
            return nullptr;
        }
        // No C.UTF-8: the user's own LC_CTYPE, if it is UTF-8.
        const locale_t user = newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
        if (user && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0)
            return user;
        if (user)
            freelocale(user);
        return nullptr;
    }();
    return made;
}

#ifdef __GLIBC__
std::string englishText(int code)
{
    if (const char* text = strerrordesc_np(code))
        return text;
    return {};
}
#else
std::string englishText(int code)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c ? strerror_l(code, c) : std::string();
}
#endif

// The file system has no unnamed files (or the kernel does not know them).
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

int flagsFor(NewFile use)
{
    return (use == NewFile::scratch ? O_RDWR : O_WRONLY) | O_CLOEXEC;
}

mode_t modeFor(NewFile use)
{
    return use == NewFile::scratch ? 0600 : 0666;
}

}  // namespace

std::string displayName(const fs::path& path)
{
    return path.string();
}

fs::path comparableName(fs::path canonical)
{
    return canonical;
}

unsigned long processId() noexcept
{
    return static_cast<unsigned long>(::getpid());
}

Result<PathStep, Cause> lookAt(const fs::path& path)
{
    if (const std::optional<int> descriptor = namedDescriptor(path)) {
        struct stat info {};
        if (::fstat(*descriptor, &info) != 0)
            return fail(systemMessage(errno));
        FileTarget target = standardStreamTarget(*descriptor);
        target.path = path;
        return PathStep{std::nullopt, std::move(target)};
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return fail(systemMessage(errno));
        FileTarget target;
        target.kind = FileTarget::Kind::absent;
        target.path = path;
        return PathStep{std::nullopt, std::move(target)};
    }
    if (S_ISLNK(info.st_mode)) {
        std::error_code ec;
        fs::path link = fs::read_symlink(path, ec);
        if (ec)
            return fail(Cause(ec.message()));
        return PathStep{std::move(link), {}};
    }
    return PathStep{std::nullopt, fromStat(info, path)};
}

std::optional<FileIdentity> standardStreamIdentity(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
        return identityOf(info);
    return std::nullopt;
}

Cause tooManyLinks()
{
    return systemMessage(ELOOP);
}

std::string reasonText(std::uint32_t code, ReasonLanguage language)
{
    const int number = static_cast<int>(code);
    std::string text;
    if (language == ReasonLanguage::User) {
        if (const locale_t user = userMessagesLocale())
            text = strerror_l(number, user);
    }
    if (text.empty())
        text = englishText(number);
    return text;
}

Cause isDirectoryReason()
{
    return systemMessage(EISDIR);
}

void closeFile(File& file) noexcept
{
    if (file >= 0)
        ::close(static_cast<int>(file));
    file = kNoFile;
}

File openForReading(const fs::path& path, Cause& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = systemMessage(errno);
        return kNoFile;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        reason = isDirectoryReason();
        return kNoFile;
    }
    return fd;
}

File standardInput() noexcept
{
    return 0;
}

File standardOutput() noexcept
{
    return 1;
}

File openForWriting(const fs::path& path, Cause& reason)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        reason = systemMessage(errno);
    return fd < 0 ? kNoFile : fd;
}

bool openStandardOutput(File& file, bool& owned, Cause& reason)
{
    owned = true;
    const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        reason = systemMessage(errno);
        return false;
    }
    file = fd;
    return true;
}

bool duplicateForWriting(int descriptor, File& file, Cause& reason)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        reason = systemMessage(EBADF);
        return false;
    }
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        reason = systemMessage(errno);
        return false;
    }
    file = fd;
    return true;
}

long long readSome(File file, char* into, std::size_t room, Cause& reason)
{
    return countOf([&] { return ::read(static_cast<int>(file), into, room); }, reason);
}

long long readAt(File file, char* into, std::size_t room, std::uint64_t offset, Cause& reason)
{
    return countOf([&] { return ::pread(static_cast<int>(file), into, room, static_cast<off_t>(offset)); }, reason);
}

long long writeSome(File file, const char* bytes, std::size_t size, Cause& reason)
{
    return countOf([&] { return ::write(static_cast<int>(file), bytes, size); }, reason);
}

std::uint64_t sizeHint(File file) noexcept
{
    struct stat info {};
    if (fstat(static_cast<int>(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        return static_cast<std::uint64_t>(info.st_size);
    return 0;
}

bool syncFile(File file, Cause& reason)
{
    if (::fsync(static_cast<int>(file)) == 0)
        return true;
    reason = systemMessage(errno);
    return false;
}

#ifdef __linux__

void startWriteback(File file, std::uint64_t from, std::uint64_t length) noexcept
{
    (void)sync_file_range(static_cast<int>(file), static_cast<off_t>(from), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
}

// Reserves the room first, so that a full disk stops the rewrite before it
// starts.
bool reserveRoom(File file, std::uint64_t bytes, Cause& reason)
{
    if (bytes > 0 && ::fallocate(static_cast<int>(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0
        && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        reason = systemMessage(errno);
        return false;
    }
    return true;
}

#else

void startWriteback(File, std::uint64_t, std::uint64_t) noexcept {}

bool reserveRoom(File, std::uint64_t, Cause&)
{
    return true;
}

#endif

bool rewind(File file, Cause& reason)
{
    if (::lseek(static_cast<int>(file), 0, SEEK_SET) == 0)
        return true;
    reason = systemMessage(errno);
    return false;
}

bool endAndSync(File file, std::uint64_t bytes, Cause& reason)
{
    if (::ftruncate(static_cast<int>(file), static_cast<off_t>(bytes)) == 0 && ::fsync(static_cast<int>(file)) == 0)
        return true;
    reason = systemMessage(errno);
    return false;
}

Created createNew(const fs::path& path, NewFile use, File& file, Cause& reason)
{
    const int fd = ::open(path.c_str(), flagsFor(use) | O_CREAT | O_EXCL, modeFor(use));
    if (fd >= 0) {
        // A scratch file needs no name: it is gone when closed, also if the
        // program ends abruptly.
        if (use == NewFile::scratch)
            ::unlink(path.c_str());
        file = fd;
        return Created::made;
    }
    if (errno == EEXIST)
        return Created::taken;
    reason = systemMessage(errno);
    return Created::failed;
}

bool openUnnamed(const fs::path& folder, NewFile use, File& file, Cause& reason)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | flagsFor(use), modeFor(use));
    if (fd >= 0) {
        file = fd;
        return true;
    }
    if (noUnnamedFiles(errno))
        return true;
    reason = systemMessage(errno);
    return false;
}

// linkat reaches an unnamed file through /proc.
bool canNameUnnamedFiles() noexcept
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// link cannot replace a file, so the name is a new one, renamed over the
// target afterwards.
Created nameUnnamed(File file, const fs::path& path, Cause& reason)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return Created::made;
    if (errno == EEXIST)
        return Created::taken;
    reason = systemMessage(errno);
    return Created::failed;
}

// The new file keeps the old one's owner and group where this process may
// set them (the group alone where only that is allowed), and its mode; owner
// first, as a change of owner clears the set-id bits.
void keepOwnerAndMode(File file, const fs::path& target) noexcept
{
    const int fd = static_cast<int>(file);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    }
}

bool moveOver(File&, const fs::path& from, const fs::path& to, Cause& reason)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    reason = systemMessage(errno);
    return false;
}

// A failure here loses nothing already written, so it is not reported.
void syncFolder(const fs::path& folder) noexcept
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

void removeFile(const char* path) noexcept
{
    ::unlink(path);
}

namespace {

void (*gCleanup)() noexcept = nullptr;

void onTerminatingSignal(int signal)
{
    const int savedErrno = errno;
    gCleanup();
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal stays blocked
    // until the handler returns and then ends the process as it would have.
    ::raise(signal);
}

// How deep this thread is in holdInterruptions, and the signal mask to go
// back to at the outermost release.
thread_local int tHeld = 0;
thread_local bool tBlocked = false;
thread_local sigset_t tPrevious{};

}  // namespace

// Only where the program left the default action: a program with handlers
// of its own keeps them.
void removeOnInterruption(void (*cleanup)() noexcept)
{
    static std::once_flag once;
    std::call_once(once, [cleanup] {
        gCleanup = cleanup;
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

// SIGINT, SIGTERM and SIGHUP are held back from this thread; a signal that
// came meanwhile takes effect at the outermost release.
void holdInterruptions() noexcept
{
    if (tHeld++ > 0)
        return;
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    tBlocked = pthread_sigmask(SIG_BLOCK, &held, &tPrevious) == 0;
}

void releaseInterruptions() noexcept
{
    if (--tHeld > 0)
        return;
    if (tBlocked)
        pthread_sigmask(SIG_SETMASK, &tPrevious, nullptr);
    tBlocked = false;
}

}  // namespace vormelin::files::sys
