#include "files/TextFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

class TextFileTest : public ::testing::Test {
protected:
    static std::string contentOf(const fs::path& path) { return testing::ScratchFolder::read(path); }
    std::size_t entries() const { return scratch_.entries(); }

    testing::ScratchFolder scratch_{"vormelin-textfile"};
    const fs::path& folder_ = scratch_.path();
};

TEST_F(TextFileTest, WritesAndReplacesWholeContent)
{
    const fs::path file = folder_ / "采集文本1.TXT";
    const std::string bytes("1,2,3,4\r\n\0\xb5\xe3", 12);
    ASSERT_TRUE(writeTextFile(file, bytes));
    EXPECT_EQ(contentOf(file), bytes);
    ASSERT_TRUE(writeTextFile(file, "x"));
    EXPECT_EQ(contentOf(file), "x");
    ASSERT_TRUE(writeTextFile(file, ""));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(entries(), 1u);  // no temporary left behind

    const auto read = readTextFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "");
}

TEST_F(TextFileTest, ReplacingKeepsPermissionsAndFollowsLinks)
{
    const fs::path file = folder_ / "points.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    ::chmod(file.c_str(), 0640);
    fs::create_symlink("points.dat", folder_ / "link.dat");
    ASSERT_TRUE(writeTextFile(folder_ / "link.dat", "new"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.dat"));
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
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
}

TEST_F(TextFileTest, PendingFilesTouchNothingUntilCommitted)
{
    const fs::path file = folder_ / "a.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    {
        auto pending = PendingFile::prepare(file, "new");
        ASSERT_TRUE(pending);
        EXPECT_EQ(contentOf(file), "old");
    }  // dropped uncommitted
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(entries(), 1u);

    auto pending = PendingFile::prepare(file, "new");
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->commit());
    EXPECT_EQ(contentOf(file), "new");
}

TEST_F(TextFileTest, ReadsWhatItWrote)
{
    std::string bytes;
    for (int k = 0; k < 300000; ++k)
        bytes += static_cast<char>(k * 7919);
    const fs::path file = folder_ / "bytes.bin";
    ASSERT_TRUE(writeTextFile(file, bytes));
    const auto read = readTextFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
}

}  // namespace
}  // namespace vormelin
