// Whole-file reads and writes and PendingFile on every system (also the
// Windows cross-build, under Wine); what only POSIX systems have is
// TextFilePosixTest.cpp.
#include "files/TextFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "files/FileTarget.h"
#include "files/TextFileTest.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

TEST_F(TextFileTest, WritesAndReplacesWholeContent)
{
    const fs::path file = folder_ / u8"采集文本1.TXT";  // UTF-8 on every system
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

TEST_F(TextFileTest, AFileWithSeveralHardLinksIsRewrittenInPlace)
{
    const fs::path file = folder_ / "points.dat";
    ASSERT_TRUE(writeTextFile(file, "the old and longer content"));
    fs::create_hard_link(file, folder_ / "copy.dat");
    // Device and inode, or volume and file index on Windows.
    const auto inode = [](const fs::path& path) { return resolveFileTarget(path)->identity; };
    const std::optional<FileIdentity> before = inode(file);
    ASSERT_TRUE(before);

    auto pending = PendingFile::prepare(folder_ / "copy.dat", "new");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->kind(), PendingFile::Kind::inPlace);
    EXPECT_EQ(contentOf(file), "the old and longer content");
    ASSERT_TRUE(pending->commit());
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_EQ(contentOf(folder_ / "copy.dat"), "new");
    EXPECT_EQ(inode(file), before);
    // Counted as FileTarget counts them: in the Windows build
    // fs::hard_link_count asks the C library's stat, which says 1 there.
    EXPECT_EQ(resolveFileTarget(file)->links, 2u);
    EXPECT_EQ(entries(), 2u);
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

TEST_F(TextFileTest, BlocksAppendedReachTheFileOnlyAtCommit)
{
    const fs::path file = folder_ / "big.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    std::string expected;
    {
        auto pending = PendingFile::create(file);
        ASSERT_TRUE(pending);
        for (int block = 0; block < 50; ++block) {
            const std::string bytes(10000 + block, static_cast<char>('a' + block % 26));
            ASSERT_TRUE(pending->append(bytes));
            expected += bytes;
        }
        EXPECT_EQ(pending->size(), expected.size());
        EXPECT_EQ(contentOf(file), "old");
    }  // dropped: nothing happened
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(entries(), 1u);

    auto pending = PendingFile::create(file);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->append(expected.substr(0, 1000)));
    ASSERT_TRUE(pending->append(expected.substr(1000)));
    std::vector<PendingFile> files;
    files.push_back(std::move(*pending));
    ASSERT_TRUE(commitAll(files));
    EXPECT_EQ(contentOf(file), expected);
    EXPECT_EQ(entries(), 1u);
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
