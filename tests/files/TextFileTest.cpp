#include "files/TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

#include "files/SystemReason.h"
#include "support/Locales.h"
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
    ASSERT_FALSE(writeTextFile(file, bytes));
    EXPECT_EQ(contentOf(file), bytes);
    ASSERT_FALSE(writeTextFile(file, "x"));
    EXPECT_EQ(contentOf(file), "x");
    ASSERT_FALSE(writeTextFile(file, ""));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(entries(), 1u);  // no temporary left behind

    const ReadResult read = readTextFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.bytes, "");
}

TEST_F(TextFileTest, ReplacingKeepsPermissionsAndFollowsLinks)
{
    const fs::path file = folder_ / "points.dat";
    ASSERT_FALSE(writeTextFile(file, "old"));
    ::chmod(file.c_str(), 0640);
    fs::create_symlink("points.dat", folder_ / "link.dat");
    ASSERT_FALSE(writeTextFile(folder_ / "link.dat", "new"));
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
    ASSERT_FALSE(writeTextFile(folder_ / "plain", "x"));
    const Case writes[] = {
        {folder_ / "missing" / "out.dat", "No such file or directory"},
        {folder_, "Is a directory"},
        {folder_ / "plain" / "out.dat", "Not a directory"},
        {"", "no file name given"},
    };
    for (const Case& c : writes) {
        const auto error = writeTextFile(c.path, "bytes");
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->message(), "cannot write " + c.path.string() + ": " + c.message);
    }
    const Case reads[] = {
        {folder_ / "missing.txt", "No such file or directory"},
        {folder_, "Is a directory"},
    };
    for (const Case& c : reads) {
        const ReadResult read = readTextFile(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error->message(), "cannot read " + c.path.string() + ": " + c.message);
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

    const ReadResult read = readTextFile(folder_ / "missing.txt");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error->reason, "No such file or directory");
    EXPECT_EQ(read.error->problem, FileProblem::System);
    EXPECT_EQ(read.error->systemCode, std::uint32_t{ENOENT});
    const auto unnamed = writeTextFile("", "x");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->problem, FileProblem::NoFileName);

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
    ASSERT_FALSE(writeTextFile(file, "the old content\r\n"));

    // Make the disk "full" for this process: writes past 4 KiB fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto error = writeTextFile(file, std::string(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "cannot write " + file.string() + ": File too large");
    EXPECT_EQ(contentOf(file), "the old content\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFileTest, PendingFilesTouchNothingUntilCommitted)
{
    const fs::path file = folder_ / "a.dat";
    ASSERT_FALSE(writeTextFile(file, "old"));
    {
        std::optional<FileError> error;
        PendingFile pending = PendingFile::prepare(file, "new", error);
        ASSERT_FALSE(error);
        EXPECT_EQ(contentOf(file), "old");
    }  // dropped uncommitted
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(entries(), 1u);

    std::optional<FileError> error;
    PendingFile pending = PendingFile::prepare(file, "new", error);
    ASSERT_FALSE(pending.commit());
    EXPECT_EQ(contentOf(file), "new");
}

TEST_F(TextFileTest, ReadsWhatItWrote)
{
    std::string bytes;
    for (int k = 0; k < 300000; ++k)
        bytes += static_cast<char>(k * 7919);
    const fs::path file = folder_ / "bytes.bin";
    ASSERT_FALSE(writeTextFile(file, bytes));
    const ReadResult read = readTextFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.bytes, bytes);
}

}  // namespace
}  // namespace vormelin
