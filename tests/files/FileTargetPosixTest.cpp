// FileTarget on POSIX systems only: symbolic links, FIFOs and /dev devices,
// and descriptors named as files (/dev/stdout, /dev/fd/3).
#include "files/FileTarget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileTargetTest.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

class FileTargetPosixTest : public FileTargetTest {
protected:
    FileTargetPosixTest()
    {
        fs::create_symlink("X.dat", folder_ / "link.dat");
        fs::create_symlink("new.dat", folder_ / "dangling.dat");
    }
};

TEST_F(FileTargetPosixTest, OneFileUnderALinkIsRefused)
{
    expectRefusals({
        {{"X.dat", "link.dat"}, "cannot write link.dat: it is the same file as the output X.dat"},
        {{"dangling.dat", "new.dat"}, "cannot write new.dat: it is the same file as the output dangling.dat"},
    });
    const auto viaLink = checkOutputsApart({named("X.dat")}, {named("link.dat")});
    ASSERT_FALSE(viaLink);
    EXPECT_EQ(viaLink.error().reason, "it is the same file as the input " + (folder_ / "X.dat").string()
                                          + "; write the output to another file");
}

TEST_F(FileTargetPosixTest, StreamsMayBeShared)
{
    EXPECT_TRUE(checkOutputsApart({}, {RunFile::named("/dev/null"), RunFile::named("/dev/null")}));
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(checkOutputsApart({named("fifo")}, {named("fifo")}));
}

TEST_F(FileTargetPosixTest, NamesOfDescriptorsAreDescriptors)
{
    const int fd = ::open((folder_ / "X.dat").c_str(), O_RDONLY);
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd),
                                    "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd)}) {
        const auto target = resolveFileTarget(name);
        ASSERT_TRUE(target) << name;
        EXPECT_EQ(target->kind, FileTarget::Kind::descriptor) << name;
        EXPECT_EQ(target->descriptor, fd);
        EXPECT_TRUE(target->identity) << "a descriptor on a regular file is that file";
    }
    // /dev/stdout is whatever standard output is: here the file X.dat.
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    const auto apart = checkOutputsApart({}, {RunFile::named("/dev/stdout"), named("hard.dat")});
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    EXPECT_FALSE(apart);
    const auto stdoutTarget = resolveFileTarget("/dev/stdout");
    ASSERT_TRUE(stdoutTarget);
    EXPECT_EQ(stdoutTarget->descriptor, 1);
}

}  // namespace
}  // namespace vormelin
