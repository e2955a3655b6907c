#include "files/FileTarget.h"

#include <charconv>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vormelin {

namespace {

// As the system does: past this many links in a row the path is a loop.
constexpr int kMaxLinks = 40;

fs::path canonicalOfAbsent(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec)
        canonical = absolute.lexically_normal();
#ifdef _WIN32
    // Windows file names are the same file in any case.
    std::wstring text = canonical.native();
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    canonical = fs::path(text);
#endif
    return canonical;
}

#ifndef _WIN32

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

FileTarget fromStat(const struct stat& info, fs::path path)
{
    FileTarget target;
    target.path = std::move(path);
    if (S_ISREG(info.st_mode)) {
        target.kind = FileTarget::Kind::regular;
        target.links = static_cast<std::uint64_t>(info.st_nlink);
        target.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
    } else if (S_ISDIR(info.st_mode)) {
        target.kind = FileTarget::Kind::directory;
    } else {
        target.kind = FileTarget::Kind::stream;
    }
    return target;
}

#endif

}  // namespace

FileTarget standardStreamTarget(int descriptor)
{
    FileTarget target;
    target.kind = FileTarget::Kind::descriptor;
    target.descriptor = descriptor;
#ifdef _WIN32
    const HANDLE handle = GetStdHandle(descriptor == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) == FILE_TYPE_DISK
        && GetFileInformationByHandle(handle, &info))
        target.identity = FileIdentity{info.dwVolumeSerialNumber,
                                       (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, {}};
#else
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
        target.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
#endif
    return target;
}

Result<FileTarget, std::string> resolveFileTarget(const fs::path& given)
{
    fs::path path = given;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
#ifdef _WIN32
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::is_symlink(status)) {
            const fs::path link = fs::read_symlink(path, ec);
            if (ec)
                return fail(ec.message());
            path = link.is_absolute() ? link : path.parent_path() / link;
            continue;
        }
        FileTarget target;
        target.path = path;
        // A named pipe is a stream; opening it here would take up the
        // server's waiting instance.
        const std::wstring text = path.native();
        if (text.size() > 9 && CompareStringOrdinal(text.c_str(), 9, L"\\\\.\\pipe\\", 9, TRUE) == CSTR_EQUAL) {
            target.kind = FileTarget::Kind::stream;
            return target;
        }
        // Devices (NUL, CON, COM1) are streams; a file on disk has an
        // identity and a count of hard links.
        const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || !fs::exists(status)) {
                target.kind = FileTarget::Kind::absent;
                target.identity = FileIdentity{0, 0, canonicalOfAbsent(path)};
            } else {
                target.kind = fs::is_directory(status) ? FileTarget::Kind::directory : FileTarget::Kind::regular;
            }
            return target;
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
            target.identity = FileIdentity{info.dwVolumeSerialNumber,
                                           (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, {}};
        }
        CloseHandle(handle);
        return target;
#else
        if (const std::optional<int> descriptor = namedDescriptor(path)) {
            struct stat info {};
            if (::fstat(*descriptor, &info) != 0)
                return fail(std::system_category().message(errno));
            FileTarget target = standardStreamTarget(*descriptor);
            target.path = path;
            return target;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return fail(std::system_category().message(errno));
            FileTarget target;
            target.kind = FileTarget::Kind::absent;
            target.path = path;
            target.identity = FileIdentity{0, 0, canonicalOfAbsent(path)};
            return target;
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code ec;
            const fs::path link = fs::read_symlink(path, ec);
            if (ec)
                return fail(ec.message());
            path = link.is_absolute() ? link : path.parent_path() / link;
            continue;
        }
        return fromStat(info, path);
#endif
    }
#ifdef _WIN32
    return fail(std::string("too many levels of symbolic links"));
#else
    return fail(std::system_category().message(ELOOP));
#endif
}

namespace {

std::string nameOf(const RunFile& file, bool output)
{
    if (!file.path)
        return output ? "standard output" : "standard input";
    return fileDisplayName(*file.path);
}

// "the input points.txt", "standard input"
std::string described(const RunFile& file, bool output)
{
    if (!file.path)
        return nameOf(file, output);
    return (output ? "the output " : "the input ") + nameOf(file, output);
}

std::optional<FileIdentity> identityOf(const RunFile& file, bool output)
{
    if (!file.path)
        return standardStreamTarget(output ? 1 : 0).identity;
    const Result<FileTarget, std::string> target = resolveFileTarget(*file.path);
    if (!target)
        return std::nullopt;
    return target->identity;
}

}  // namespace

Result<void, FileError> checkOutputsApart(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs)
{
    std::vector<std::optional<FileIdentity>> inputIdentities;
    for (const RunFile& input : inputs)
        inputIdentities.push_back(identityOf(input, false));
    std::vector<std::optional<FileIdentity>> outputIdentities;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::optional<FileIdentity> identity = identityOf(outputs[k], true);
        outputIdentities.push_back(identity);
        if (!identity)
            continue;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputIdentities[i] == identity)
                return fail(FileError{nameOf(outputs[k], true),
                                      (nameOf(inputs[i], false) == nameOf(outputs[k], true)
                                           ? std::string("it is the input")
                                           : "it is the same file as " + described(inputs[i], false))
                                          + "; write the output to another file",
                                      true});
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (outputIdentities[j] == identity)
                return fail(FileError{nameOf(outputs[k], true),
                                      (nameOf(outputs[j], true) == nameOf(outputs[k], true)
                                           ? std::string("it is named twice as an output")
                                           : "it is the same file as " + described(outputs[j], true))
                                          + "; give each output a file of its own",
                                      true});
        }
    }
    return {};
}

}  // namespace vormelin
