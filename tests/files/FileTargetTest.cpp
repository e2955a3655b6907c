#include "files/FileTarget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

class FileTargetTest : public ::testing::Test {
protected:
    FileTargetTest()
    {
        write("X.dat", "keep");
        write("points.txt", "1,30,114.3,50\r\n");
        fs::create_symlink("X.dat", folder_ / "link.dat");
        fs::create_hard_link(folder_ / "X.dat", folder_ / "hard.dat");
        fs::create_symlink("new.dat", folder_ / "dangling.dat");
        fs::create_directory(folder_ / "sub");
    }

    void write(const std::string& name, const std::string& bytes) { testing::ScratchFolder::write(folder_ / name, bytes); }
    RunFile named(const std::string& name) const { return RunFile::named(folder_ / name); }

    testing::ScratchFolder scratch_{"vormelin-filetarget"};
    const fs::path& folder_ = scratch_.path();
};

TEST_F(FileTargetTest, OneFileUnderTwoNamesIsRefused)
{
    struct Case {
        std::vector<std::string> outputs;
        std::string message;  // "" when the outputs are apart
    };
    const std::string x = (folder_ / "X.dat").string();
    const Case cases[] = {
        {{"X.dat", "./X.dat"}, "cannot write ./X.dat: it is the same file as the output X.dat"},
        {{"X.dat", "sub/../X.dat"}, "cannot write sub/../X.dat: it is the same file as the output X.dat"},
        {{"X.dat", "link.dat"}, "cannot write link.dat: it is the same file as the output X.dat"},
        {{"hard.dat", "X.dat"}, "cannot write X.dat: it is the same file as the output hard.dat"},
        {{"X.dat", "X.dat"}, "cannot write X.dat: it is named twice as an output"},
        // Files that are not there yet are told apart by their paths.
        {{"new.dat", "./new.dat"}, "cannot write ./new.dat: it is the same file as the output new.dat"},
        {{"dangling.dat", "new.dat"}, "cannot write new.dat: it is the same file as the output dangling.dat"},
        {{"X.dat", "new.dat", "other.dat", "sub/X.dat"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<RunFile> outputs;
        for (const std::string& name : c.outputs)
            outputs.push_back(RunFile::named(name));
        // Relative names, as a user types them.
        const fs::path saved = fs::current_path();
        fs::current_path(folder_);
        const Result<void, FileError> apart = checkOutputsApart({}, outputs);
        fs::current_path(saved);
        if (c.message.empty()) {
            EXPECT_TRUE(apart) << apart.error().message();
            continue;
        }
        ASSERT_FALSE(apart) << c.outputs[1];
        EXPECT_EQ(apart.error().message(), c.message + "; give each output a file of its own");
    }
    // An absolute path and a relative one.
    const fs::path saved = fs::current_path();
    fs::current_path(folder_);
    EXPECT_FALSE(checkOutputsApart({}, {RunFile::named("X.dat"), RunFile::named(x)}));
    fs::current_path(saved);
}

TEST_F(FileTargetTest, AnOutputThatIsAnInputIsRefused)
{
    const auto refused = checkOutputsApart({named("points.txt")}, {named("new.dat"), named("points.txt")});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot write " + (folder_ / "points.txt").string()
                                             + ": it is the input; write the output to another file");
    const auto viaLink = checkOutputsApart({named("X.dat")}, {named("link.dat")});
    ASSERT_FALSE(viaLink);
    EXPECT_EQ(viaLink.error().reason, "it is the same file as the input " + (folder_ / "X.dat").string()
                                          + "; write the output to another file");

    // Standard input redirected from the file that is also an output.
    const int saved = ::dup(0);
    const int file = ::open((folder_ / "points.txt").c_str(), O_RDONLY);
    ::dup2(file, 0);
    const auto fromStdin = checkOutputsApart({RunFile::standardStream()}, {named("points.txt")});
    ::dup2(saved, 0);
    ::close(file);
    ::close(saved);
    ASSERT_FALSE(fromStdin);
    EXPECT_EQ(fromStdin.error().reason, "it is the same file as standard input; write the output to another file");
}

TEST_F(FileTargetTest, StreamsMayBeShared)
{
    EXPECT_TRUE(checkOutputsApart({}, {RunFile::named("/dev/null"), RunFile::named("/dev/null")}));
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(checkOutputsApart({named("fifo")}, {named("fifo")}));
}

TEST_F(FileTargetTest, NamesOfDescriptorsAreDescriptors)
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
