// What a path names once its symbolic links are followed, and whether the
// files of one run are really different files.
//
// Names are not files: "X.dat", "./X.dat", "/home/me/X.dat", a link to it
// and a second hard link are one file under five names, and "/dev/stdout" is
// whatever standard output is. Writing two outputs to one file, or an output
// over its own input, loses a file while the run reports success, so those
// are told apart by the file's identity (device and inode, or volume and
// file index on Windows), and by its canonical path where it does not exist
// yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "files/TextFile.h"

namespace vormelin {

// One file, however it is named.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::filesystem::path canonical;  // only for a file that does not exist yet

    bool operator==(const FileIdentity&) const = default;
};

struct FileTarget {
    enum class Kind {
        absent,      // nothing there yet: a new file
        regular,     // a regular file
        directory,   // not writable as a file
        stream,      // a device, FIFO or socket: written as a stream, never replaced
        descriptor,  // one of the process's open descriptors named as a file ("/dev/stdout", "/dev/fd/3")
    };

    Kind kind = Kind::absent;
    std::filesystem::path path;  // the file the links end in; a dangling link names what it points to
    int descriptor = -1;         // Kind::descriptor: which one
    std::uint64_t links = 1;     // Kind::regular: its number of hard links
    // For a regular file, a file not there yet, or a descriptor open on a
    // regular file; none for streams, which two outputs may share.
    std::optional<FileIdentity> identity;
};

// Follows the links at path (a dangling link leads to the file it points to)
// and says what is there. Fails with the system's reason where the path
// cannot be looked at (a folder without permission, a loop of links).
Result<FileTarget, std::string> resolveFileTarget(const std::filesystem::path& path);

// What a standard stream is: 0 standard input, 1 standard output.
FileTarget standardStreamTarget(int descriptor);

// A file that a run reads or writes; no path stands for standard input (as
// an input) or standard output (as an output).
struct RunFile {
    std::optional<std::filesystem::path> path;

    static RunFile standardStream() { return {}; }
    static RunFile named(std::filesystem::path name) { return {std::move(name)}; }
};

// Refuses a run whose outputs include one file twice, or one of its inputs,
// under whatever names: the error names the output and says which other
// name it shares its file with. Outputs that are streams (a terminal, a
// FIFO, /dev/null) may be shared. A path that cannot be looked at is left for
// the read or write to report.
Result<void, FileError> checkOutputsApart(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

}  // namespace vormelin
