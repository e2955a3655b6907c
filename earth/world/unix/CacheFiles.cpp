// The terrain cache's file system calls on POSIX systems: lstat, open with
// O_NOFOLLOW | O_NONBLOCK and fstat, so a link, a FIFO or a device in the
// cache's place is seen for what it is before a byte is read.
#include "earth/world/CacheFiles.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vormelin::world::cachefiles {
namespace {

FileFailure systemFailure(int error)
{
    const bool full = error == ENOSPC || error == EDQUOT;
    return {full ? FileFailure::Kind::diskFull : FileFailure::Kind::system, std::strerror(error)};
}

std::int64_t nanosecondsOf(const struct timespec& time)
{
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// Closes a descriptor at the end of a scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

FileFacts lookAt(const std::filesystem::path& path)
{
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0)
        return {};
    FileFacts found;
    found.kind = S_ISREG(facts.st_mode)   ? FileKind::regular
        : S_ISDIR(facts.st_mode)          ? FileKind::folder
                                          : FileKind::other;
    found.bytes = static_cast<std::uint64_t>(facts.st_size);
    found.modified = nanosecondsOf(facts.st_mtim);
    return found;
}

Result<std::string, FileFailure> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ELOOP || error == ENXIO || error == EWOULDBLOCK)
            return fail(FileFailure{FileFailure::Kind::notRegular, std::strerror(error)});
        return fail(systemFailure(error));
    }
    struct stat facts {};
    if (::fstat(file.fd, &facts) != 0)
        return fail(systemFailure(errno));
    if (!S_ISREG(facts.st_mode))
        return fail(FileFailure{FileFailure::Kind::notRegular, "not a regular file"});
    if (static_cast<std::uint64_t>(facts.st_size) > maxBytes)
        return fail(FileFailure{FileFailure::Kind::tooLarge, "longer than " + std::to_string(maxBytes) + " bytes"});
    // One byte more than the file says, to see it grow while it is read.
    std::string bytes(static_cast<std::size_t>(facts.st_size) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return fail(systemFailure(errno));
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    if (got > static_cast<std::size_t>(facts.st_size))
        return fail(FileFailure{FileFailure::Kind::tooLarge, "it grew while it was read"});
    bytes.resize(got);
    return bytes;
}

Result<void, FileFailure> writeNewFile(const std::filesystem::path& path, std::string_view first,
                                       std::string_view second)
{
    Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (file.fd < 0)
        return fail(systemFailure(errno));
    for (std::string_view piece : {first, second}) {
        while (!piece.empty()) {
            const ssize_t written = ::write(file.fd, piece.data(), piece.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail(systemFailure(written < 0 ? errno : ENOSPC));
            piece.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        return fail(systemFailure(errno));
    return {};
}

Result<void, FileFailure> replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return fail(systemFailure(errno));
    return {};
}

Result<void, FileFailure> makeFolder(const std::filesystem::path& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST)
        return fail(FileFailure{FileFailure::Kind::exists, std::strerror(error)});
    return fail(systemFailure(error));
}

bool removeName(const std::filesystem::path& path)
{
    return ::unlink(path.c_str()) == 0;
}

void removeFolder(const std::filesystem::path& path)
{
    ::rmdir(path.c_str());
}

void markUsed(const std::filesystem::path& path)
{
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

std::int64_t nowNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanosecondsOf(now);
}

unsigned long processId()
{
    return static_cast<unsigned long>(::getpid());
}

Result<std::filesystem::path, std::string> userCacheFolder()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && *cacheHome && std::filesystem::path(cacheHome).is_absolute())
        return std::filesystem::path(cacheHome) / "vormelin" / "terrain";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::filesystem::path(home) / ".cache" / "vormelin" / "terrain";
    return fail(std::string("there is no folder for the terrain cache: neither XDG_CACHE_HOME nor HOME is set; "
                            "give one with --cache DIR"));
}

}  // namespace vormelin::world::cachefiles
