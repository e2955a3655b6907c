// TextFile on POSIX systems only: modes and owners, symbolic links, FIFOs
// and devices, named descriptors, signals, file size limits, and the reasons
// in the C library's words (errno values and their texts).
#include "files/TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "files/SystemReason.h"
#include "files/TextFileTest.h"
#include "support/Locales.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

TEST_F(TextFileTest, ReplacingKeepsModeAndOwnerAndFollowsLinks)
{
    const fs::path file = folder_ / "points.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    ::chmod(file.c_str(), 0640);
    // Root may give the new file the old one's owner; anyone may keep a
    // group they belong to.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    }
    fs::create_symlink("points.dat", folder_ / "link.dat");
    ASSERT_TRUE(writeTextFile(folder_ / "link.dat", "new"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.dat"));
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
    EXPECT_EQ(entries(), 2u);
}

TEST_F(TextFileTest, ADanglingLinkIsWrittenThroughToItsTarget)
{
    fs::create_directory(folder_ / "site");
    fs::create_symlink("site/new.dat", folder_ / "link.dat");
    fs::create_symlink("link.dat", folder_ / "link2.dat");
    ASSERT_TRUE(writeTextFile(folder_ / "link2.dat", "first"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.dat"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link2.dat"));
    EXPECT_EQ(contentOf(folder_ / "site" / "new.dat"), "first");
    EXPECT_EQ(scratch_.entries(), 3u);

    fs::create_symlink("loop-b", folder_ / "loop-a");
    fs::create_symlink("loop-a", folder_ / "loop-b");
    const auto looped = writeTextFile(folder_ / "loop-a", "x");
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().reason, "Too many levels of symbolic links");
}

TEST_F(TextFileTest, FailuresNameTheFileAndTheReason)
{
    struct Case {
        fs::path path;
        const char* message;
    };
    ASSERT_TRUE(writeTextFile(folder_ / "plain", "x"));
    const Case writes[] = {
        {folder_ / "missing" / "out.dat", "No such file or directory"},
        {folder_, "Is a directory"},
        {folder_ / "plain" / "out.dat", "Not a directory"},
        {"", "no file name given"},
    };
    for (const Case& c : writes) {
        const auto written = writeTextFile(c.path, "bytes");
        ASSERT_FALSE(written) << c.path;
        EXPECT_EQ(written.error().message(), "cannot write " + c.path.string() + ": " + c.message);
    }
    const Case reads[] = {
        {folder_ / "missing.txt", "No such file or directory"},
        {folder_, "Is a directory"},
    };
    for (const Case& c : reads) {
        const auto read = readTextFile(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().message(), "cannot read " + c.path.string() + ": " + c.message);
    }
    EXPECT_EQ(entries(), 1u);
}

// The core says why in English whatever the locale, and keeps the system's
// code, so that the desktop program can ask for the text in the user's
// language.
TEST_F(TextFileTest, ReasonsAreEnglishAndKeepTheSystemCode)
{
    if (!testing::provideLocale("zh_CN.UTF-8", "zh_CN"))
        GTEST_SKIP() << "no zh_CN locale on this machine";
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
    ASSERT_TRUE(std::setlocale(LC_ALL, ""));
    ASSERT_STREQ(std::strerror(ENOENT), "没有那个文件或目录") << "the C library's translations (libc-l10n) are missing";

    const auto read = readTextFile(folder_ / "missing.txt");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().reason, "No such file or directory");
    EXPECT_EQ(read.error().problem, FileProblem::System);
    EXPECT_EQ(read.error().systemCode, std::uint32_t{ENOENT});
    const auto unnamed = writeTextFile("", "x");
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().problem, FileProblem::NoFileName);
    // Also where the path to the file cannot be followed.
    ASSERT_TRUE(writeTextFile(folder_ / "plain", "x"));
    const auto through = writeTextFile(folder_ / "plain" / "out.dat", "x");
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().reason, "Not a directory");
    EXPECT_EQ(through.error().systemCode, std::uint32_t{ENOTDIR});

    EXPECT_EQ(systemReason(ENOENT), "No such file or directory");
    EXPECT_EQ(systemReason(ENOENT, ReasonLanguage::User), "没有那个文件或目录");
    EXPECT_EQ(systemReason(EACCES, ReasonLanguage::User), "权限不够");
    EXPECT_EQ(systemReason(999999), "error 999999");

    std::setlocale(LC_ALL, "C");
    ::unsetenv("LC_ALL");
}

TEST_F(TextFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    const fs::path file = folder_ / "keep.txt";
    ASSERT_TRUE(writeTextFile(file, "the old content\r\n"));

    // Make the disk "full" for this process: writes past 4 KiB fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto written = writeTextFile(file, std::string(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "cannot write " + file.string() + ": File too large");
    EXPECT_EQ(contentOf(file), "the old content\r\n");
    EXPECT_EQ(entries(), 1u);

    // Written in blocks, the failure sticks: later blocks fail the same way
    // and nothing is committed.
    setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_IGN);
    auto pending = PendingFile::create(file);
    ASSERT_TRUE(pending);
    const auto first = pending->append(std::string(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_FALSE(first);
    EXPECT_EQ(entries(), 1u);  // the temporary is gone at once
    EXPECT_EQ(pending->append("more").error().reason, "File too large");
    EXPECT_EQ(pending->append("more").error().systemCode, std::uint32_t{EFBIG});
    EXPECT_FALSE(pending->commit());
    EXPECT_EQ(contentOf(file), "the old content\r\n");
}

// Outputs that are streams, and the order of commits: a stream that fails
// (here a full device) fails before any file is put in place.
TEST_F(TextFileTest, StreamsSeeNothingBeforeCommitAndFailFirst)
{
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received = "unset";
    std::thread reader([&] {
        received = contentOf(fifo);  // until the writer closes
    });
    {
        auto toFifo = PendingFile::prepare(fifo, "1,2,3,4\r\n");  // opening waits for the reader
        ASSERT_TRUE(toFifo);
        EXPECT_EQ(toFifo->kind(), PendingFile::Kind::stream);
        auto toFull = PendingFile::prepare("/dev/full", "x");
        ASSERT_TRUE(toFull);
        auto toFile = PendingFile::prepare(folder_ / "new.dat", "y");
        ASSERT_TRUE(toFile);
        std::vector<PendingFile> files;
        files.push_back(std::move(*toFile));
        files.push_back(std::move(*toFull));
        const auto committed = commitAll(files);
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().message(), "cannot write /dev/full: No space left on device");
        EXPECT_FALSE(fs::exists(folder_ / "new.dat"));
    }  // the FIFO's output is dropped: its reader sees an empty stream
    reader.join();
    EXPECT_EQ(received, "");

    reader = std::thread([&] { received = contentOf(fifo); });
    ASSERT_TRUE(writeTextFile(fifo, "1,2,3,4\r\n"));
    reader.join();
    EXPECT_EQ(received, "1,2,3,4\r\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// /dev/stdout, /dev/fd/N: written through the descriptor, never replaced, so
// a file opened for appending keeps what it held. Large streams wait in a
// scratch file that leaves nothing behind.
TEST_F(TextFileTest, ANamedDescriptorIsWrittenAsAStream)
{
    const fs::path log = folder_ / "log.txt";
    ASSERT_TRUE(writeTextFile(log, "earlier\n"));
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string bytes(9 << 20, 'p');  // more than the 8 MiB held in memory
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
        const std::uintmax_t before = fs::file_size(log);
        auto pending = PendingFile::create(name);
        ASSERT_TRUE(pending) << pending.error().message();
        EXPECT_EQ(pending->kind(), PendingFile::Kind::stream);
        for (std::size_t at = 0; at < bytes.size(); at += 1 << 20)
            ASSERT_TRUE(pending->append(std::string_view(bytes).substr(at, 1 << 20)));
        EXPECT_EQ(fs::file_size(log), before);
        ASSERT_TRUE(pending->commit());
    }
    ::close(fd);
    const auto content = readTextFile(log);
    ASSERT_TRUE(content);
    EXPECT_TRUE(*content == "earlier\n" + bytes + bytes);
    EXPECT_EQ(entries(), 1u);

    const auto closed = PendingFile::create("/dev/fd/" + std::to_string(fd));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().reason, "Bad file descriptor");
}

// SIGINT or SIGTERM while an output is written leaves no temporary: an
// unnamed one vanishes with the process; a named one (file systems without
// unnamed files) is removed by the handler, and the process still dies of
// the signal.
TEST_F(TextFileTest, AnInterruptedWriteLeavesNoTemporary)
{
    const fs::path file = folder_ / "keep.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    for (const bool unnamed : {true, false}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                allowUnnamedTemporaries(unnamed);
                auto pending = PendingFile::create(file);
                if (!pending || !pending->append(std::string(1 << 20, 'n')) || !pending->finish())
                    ::_exit(3);
                // A named temporary is there until the signal.
                const bool named = scratch_.entries() == 2;
                if (named == unnamed)
                    ::_exit(4);
                ::kill(::getpid(), signal);
                ::_exit(5);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "unnamed " << unnamed << ", exit " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(entries(), 1u) << "unnamed " << unnamed << ", signal " << signal;
            EXPECT_EQ(contentOf(file), "old");
        }
    }
}

TEST_F(TextFileTest, NamedTemporariesWorkWhereThereAreNoUnnamedOnes)
{
    allowUnnamedTemporaries(false);
    const fs::path file = folder_ / "a.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(writeTextFile(file, "new"));
    allowUnnamedTemporaries(true);
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace vormelin
