#include "files/CollectionBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files/CollectionFile.h"
#include "files/LineScan.h"
#include "support/TableRows.h"

namespace vormelin {
namespace {

using testing::Row;
using testing::rowsOf;

// A reader over text that hands out pieces of the sizes a pipe or a disk
// might, the next size drawn from random.
CollectionBlockReader::ReadSome piecesOf(const std::string& text, std::mt19937& random, std::size_t largest)
{
    auto at = std::make_shared<std::size_t>(0);
    return [&text, &random, at, largest](char* into, std::size_t size) -> Result<std::size_t, FileError> {
        const std::size_t piece = std::min({size, text.size() - *at, 1 + random() % largest});
        std::copy_n(text.data() + *at, piece, into);
        *at += piece;
        return piece;
    };
}

struct Blocks {
    std::vector<Row> rows;
    std::size_t largestBuffer = 0;
    std::vector<std::string> texts;
};

Blocks readBlocks(CollectionBlockReader& reader)
{
    Blocks blocks;
    std::string buffer;
    for (;;) {
        Result<std::string_view, FileError> block = reader.next(buffer);
        EXPECT_TRUE(block) << block.error().message();
        if (!block || block->empty())
            break;
        blocks.texts.emplace_back(*block);
        blocks.largestBuffer = std::max(blocks.largestBuffer, buffer.size());
        scanCollectionLines(*block, [&](const CollectionLine& line) {
            if (line.isRow())
                blocks.rows.push_back({std::string(line.fields[0]), std::string(line.fields[1]),
                                       std::string(line.fields[2]), std::string(line.fields[3])});
        });
    }
    return blocks;
}

std::vector<Row> rowsOfText(const std::string& text, bool keepFirstField)
{
    PointTable table;
    appendCollectionText(table, text);
    std::vector<Row> rows = rowsOf(table);
    if (!keepFirstField)
        for (Row& row : rows)
            row[0].clear();
    return rows;
}

TEST(CollectionBlocks, BlocksParseToTheRowsOfTheWholeText)
{
    // Short and long lines, CRs and LFs alone and in pairs, cut by blocks of
    // a few bytes and reads of any size: the blocks' rows are the text's.
    std::mt19937 random(99);
    const std::vector<std::string> pieces = {",", ",", "\r\n", "\r", "\n", "1", "30.5", "x", std::string(300, 'y'),
                                             std::string(70, ',')};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t count = random() % 60;
        for (std::size_t k = 0; k < count; ++k)
            text += pieces[random() % pieces.size()];
        for (const bool keepFirstField : {true, false}) {
            const CollectionBlockReader::Options options{2 + random() % 100, keepFirstField};
            CollectionBlockReader reader("points.txt", piecesOf(text, random, 1 + random() % 200), options);
            const Blocks blocks = readBlocks(reader);
            std::vector<Row> expected = rowsOfText(text, keepFirstField);
            std::vector<Row> got = blocks.rows;
            if (!keepFirstField)
                for (Row& row : got)
                    row[0].clear();
            ASSERT_EQ(got, expected) << "round " << round << " keepFirstField " << keepFirstField;
            for (std::size_t b = 0; b + 1 < blocks.texts.size(); ++b)
                ASSERT_TRUE(blocks.texts[b].ends_with("\r\n")) << "round " << round;
            EXPECT_EQ(reader.bytesRead(), text.size());
        }
    }
}

TEST(CollectionBlocks, LongLinesKeepOnlyWhatTheirRowUses)
{
    const std::size_t megabyte = std::size_t{1} << 20;
    std::mt19937 random(7);
    struct Case {
        const char* name;
        std::string text;
        bool keepFirstField;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"a megabyte of commas", "1,2,3,4" + std::string(megabyte, ',') + "\r\n5,6,7\r\n", true,
         {{"1", "2", "3", "4"}, {"5", "6", "7", ""}}},
        {"a megabyte after the fourth field", "1,2,3,4," + std::string(megabyte, 'x') + "\r\r\n5,6,7", true,
         {{"1", "2", "3", "4"}, {"5", "6", "7", ""}}},
        {"a megabyte of LFs, no row", std::string(megabyte, '\n') + "\r\n1,2,3,4", false, {{"", "2", "3", "4"}}},
        {"a megabyte of first field", std::string(megabyte, 'x') + "\r,2,3\r\n", false, {{"", "2", "3", ""}}},
    };
    for (const Case& c : cases) {
        CollectionBlockReader reader("long.txt", piecesOf(c.text, random, 70000), {4096, c.keepFirstField});
        Blocks blocks = readBlocks(reader);
        if (!c.keepFirstField)
            for (Row& row : blocks.rows)
                row[0].clear();  // whatever a long line's first field became
        EXPECT_EQ(blocks.rows, c.rows) << c.name;
        EXPECT_LT(blocks.largestBuffer, std::size_t{256} << 10) << c.name;
    }

    // A first field that is wanted stays whole, however long.
    const std::string wide = std::string(megabyte, 'x') + ",2,3\r\n";
    CollectionBlockReader reader("wide.txt", piecesOf(wide, random, 70000), {4096, true});
    const Blocks blocks = readBlocks(reader);
    ASSERT_EQ(blocks.rows.size(), 1u);
    EXPECT_EQ(blocks.rows[0][0].size(), megabyte);
}

TEST(CollectionBlocks, LongLinesKeepAtMostTheCellBytesOfEachField)
{
    // A field of a line longer than a block keeps its first keptCellBytes,
    // and then at most what the last read of the line brought; every comma
    // stays, so the rows are the text's rows.
    std::mt19937 random(5);
    const std::vector<std::string> pieces = {",", ",", "\r\n", "\r", "\n", "1", "30.5", std::string(90, 'y'),
                                             std::string(40, ' ') + "\r"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (std::size_t k = random() % 60; k > 0; --k)
            text += pieces[random() % pieces.size()];
        const std::size_t kept = 1 + random() % 40;
        const CollectionBlockReader::Options options{2 + random() % 100, true, kept};
        CollectionBlockReader reader("points.txt", piecesOf(text, random, 1 + random() % 200), options);
        const Blocks blocks = readBlocks(reader);
        const std::vector<Row> expected = rowsOfText(text, true);
        ASSERT_EQ(blocks.rows.size(), expected.size()) << "round " << round;
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t f = 0; f < 4; ++f) {
                const std::string& got = blocks.rows[r][f];
                const std::string& whole = expected[r][f];
                if (got == whole)
                    continue;
                ASSERT_GT(whole.size(), kept) << "round " << round << " row " << r << " field " << f;
                ASSERT_GE(got.size(), kept);
                ASSERT_EQ(got.substr(0, kept), whole.substr(0, kept));
            }
    }

    // A CR kept just before a cut and an LF from after it are no line end.
    const std::string cut = "a,b\rfield\n30,114,e7,x\r\n2,3,4\r\n";
    for (const bool keepFirstField : {true, false}) {
        CollectionBlockReader reader("cut.txt", piecesOf(cut, random, 1), {2, keepFirstField, 2});
        const Blocks blocks = readBlocks(reader);
        ASSERT_EQ(blocks.rows.size(), 2u);
        EXPECT_EQ(blocks.rows[0][1].substr(0, 2), "b\r");
        EXPECT_EQ(blocks.rows[1][1] + blocks.rows[1][2] + blocks.rows[1][3], "34");
    }

    // A megabyte in each of the four fields takes a few kilobytes.
    const std::string megabyte(std::size_t{1} << 20, '7');
    const std::string text = megabyte + "," + megabyte + "," + megabyte + "," + megabyte + "\r\n1,2,3,4";
    CollectionBlockReader reader("cells.txt", piecesOf(text, random, 70000), {4096, true, 10});
    const Blocks blocks = readBlocks(reader);
    ASSERT_EQ(blocks.rows.size(), 2u);
    for (const std::string& cell : blocks.rows[0]) {
        EXPECT_TRUE(cell.starts_with("7777777777"));
        EXPECT_LT(cell.size(), std::size_t{64} << 10);
    }
    EXPECT_EQ(blocks.rows[1], (Row{"1", "2", "3", "4"}));
    EXPECT_LT(blocks.largestBuffer, std::size_t{256} << 10);
}

TEST(CollectionBlocks, NulBytesAndReadErrorsNameTheFile)
{
    std::mt19937 random(3);
    const std::string text = "1,2,3,4\r\n" + std::string(100000, 'x') + std::string(1, '\0') + "\r\n";
    CollectionBlockReader reader("utf16.txt", piecesOf(text, random, 5000), {1000, true});
    std::string buffer;
    for (;;) {
        Result<std::string_view, FileError> block = reader.next(buffer);
        if (!block) {
            EXPECT_EQ(block.error().path, "utf16.txt");
            EXPECT_EQ(block.error().reason, "not a collection text file: it holds NUL bytes (the first at offset 100009)");
            break;
        }
        ASSERT_FALSE(block->empty()) << "the NUL byte was not noticed";
    }

    CollectionBlockReader broken("disk.txt", [](char*, std::size_t) -> Result<std::size_t, FileError> {
        return fail(FileError{"disk.txt", "Input/output error", false});
    }, {});
    Result<std::string_view, FileError> block = broken.next(buffer);
    ASSERT_FALSE(block);
    EXPECT_EQ(block.error().message(), "cannot read disk.txt: Input/output error");
}

}  // namespace
}  // namespace vormelin
