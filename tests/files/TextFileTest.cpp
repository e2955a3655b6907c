// Whole-file reads and writes and PendingFile on every system (also the
// Windows cross-build, under Wine); what only POSIX systems have is
// TextFilePosixTest.cpp.
#include "files/TextFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "files/FileTarget.h"
#include "files/SystemReason.h"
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

// More than the 8 MiB a rewrite in place holds in memory waits in a scratch
// file beside the target, named or not, which leaves nothing behind.
TEST_F(TextFileTest, ALargeRewriteInPlaceWaitsInAScratchFile)
{
    const fs::path file = folder_ / "points.dat";
    ASSERT_TRUE(writeTextFile(file, "old"));
    fs::create_hard_link(file, folder_ / "copy.dat");
    std::string bytes(9 << 20, 'p');
    for (std::size_t at = 0; at < bytes.size(); at += 4099)
        bytes[at] = static_cast<char>('a' + at % 26);
    for (const bool unnamed : {true, false}) {
        allowUnnamedTemporaries(unnamed);
        const std::string before = contentOf(file);
        {
            auto pending = PendingFile::create(file);
            ASSERT_TRUE(pending);
            EXPECT_EQ(pending->kind(), PendingFile::Kind::inPlace);
            for (std::size_t at = 0; at < bytes.size(); at += 1 << 20)
                ASSERT_TRUE(pending->append(std::string_view(bytes).substr(at, 1 << 20)));
            EXPECT_TRUE(contentOf(file) == before) << "nothing reaches the file before commit";
            ASSERT_TRUE(pending->commit());
        }  // Windows deletes its scratch file when the output closes it
        EXPECT_EQ(entries(), 2u) << "unnamed " << unnamed;
        EXPECT_TRUE(contentOf(folder_ / "copy.dat") == bytes) << "unnamed " << unnamed;
        bytes.back() = 'z';
    }
    allowUnnamedTemporaries(true);
}

template <typename Read>
std::optional<FileError> failureOf(const Read& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

// A failure names the file and says why: in this program's words, or in the
// system's with the system's code kept (TextFilePosixTest.cpp holds the C
// library's words themselves).
TEST_F(TextFileTest, FailuresNameTheFileAndKeepTheSystemCode)
{
    ASSERT_TRUE(writeTextFile(folder_ / "plain", "x"));
    struct Case {
        fs::path path;
        bool writing;
        const char* words;  // this program's, or null for the system's
    };
    const Case cases[] = {
        {folder_ / "missing" / "out.dat", true, nullptr},
        {folder_ / "plain" / "out.dat", true, nullptr},
        {folder_, true, "Is a directory"},
        {"", true, "no file name given"},
        {folder_ / "missing.txt", false, nullptr},
        {folder_, false, "Is a directory"},
    };
    for (const Case& c : cases) {
        const std::optional<FileError> error = c.writing ? failureOf(writeTextFile(c.path, "bytes"))
                                                         : failureOf(readTextFile(c.path));
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->message(),
                  (c.writing ? "cannot write " : "cannot read ") + fileDisplayName(c.path) + ": " + error->reason);
        if (c.words) {
            EXPECT_EQ(error->reason, c.words);
            continue;
        }
        EXPECT_EQ(error->problem, FileProblem::System) << c.path;
        EXPECT_NE(error->systemCode, 0u);
        EXPECT_EQ(error->reason, systemReason(error->systemCode));
    }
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
