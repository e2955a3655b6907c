#include "files/CollectionFile.h"

#include <gtest/gtest.h>

#include "support/TableRows.h"

namespace vormelin {
namespace {

using testing::appendRows;
using testing::Row;
using testing::rowsOf;

TEST(CollectionFile, BuildsCommaLinesEndedByCrLf)
{
    PointTable table;
    EXPECT_EQ(buildCollectionText(table), "");
    appendRows(table, {{"1", "30.5", "114.25", "21.7"}, {"2", "30.5", "114.26", "22"}});
    const std::string text = buildCollectionText(table);
    EXPECT_EQ(text, "1,30.5,114.25,21.7\r\n2,30.5,114.26,22\r\n");
    EXPECT_EQ(text.size(), 38u);

    PointTable odd;
    appendRows(odd, {{"", "a,b", "x\r\ny", std::string("\0\xb5", 2)}});
    EXPECT_EQ(buildCollectionText(odd), std::string(",a,b,x\r\ny,\0\xb5\r\n", 14));
}

TEST(CollectionFile, ParsesLinesAsTheFileHasThem)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"one line", "1,2,3,4\r\n", {{"1", "2", "3", "4"}}},
        {"no final CR LF", "1,2,3,4", {{"1", "2", "3", "4"}}},
        {"blank and short lines", "\r\n1\r\n1,2\r\n\r\n5,6,7,8\r\n\r\n", {{"5", "6", "7", "8"}}},
        {"three fields", "1,2,3\r\n", {{"1", "2", "3", ""}}},
        {"trailing comma is a field", "1,2,3,\r\n", {{"1", "2", "3", ""}}},
        {"two trailing commas", "1,2,,\r\n", {{"1", "2", "", ""}}},
        {"five or more fields", "1,2,3,4,5,6\r\n", {{"1", "2", "3", "4"}}},
        {"empty field kept in place", "1,,3,4\r\n", {{"1", "", "3", "4"}}},
        {"blanks untouched", " 1 , 2,3 ,4 \r\n", {{" 1 ", " 2", "3 ", "4 "}}},
        {"LF alone is part of the line", "1,2,3,4\n5,6,7,8\n", {{"1", "2", "3", "4\n5"}}},
        {"CR alone is part of the line", "1,2\r3,4\r\n", {{"1", "2\r3", "4", ""}}},
        {"CR CR LF", "1,2,3,4\r\r\n", {{"1", "2", "3", "4\r"}}},
        {"any bytes", std::string("\xb5\xe3,\0,\xff,\x80\r\n", 10), {{"\xb5\xe3", std::string(1, '\0'), "\xff", "\x80"}}},
    };
    for (const Case& c : cases) {
        PointTable table;
        EXPECT_EQ(appendCollectionText(table, c.content), static_cast<int>(c.rows.size())) << c.name;
        EXPECT_EQ(rowsOf(table), c.rows) << c.name;
    }
}

// 8-bit text never holds a NUL byte; a program, a picture or UTF-16 text
// does, and is refused before a row of it reaches the table.
TEST(CollectionFile, TextWithNulBytesIsNotACollectionFile)
{
    struct Case {
        std::string bytes;
        std::uint64_t offset;
        std::string reason;  // "" when the text passes
    };
    const Case cases[] = {
        {"", 0, ""},
        {"1,30,114.3,50\r\n\xb5\xe3\xff", 0, ""},
        {std::string("\0", 1), 0, "not a collection text file: it holds NUL bytes (the first at offset 0)"},
        {std::string("1\0,\0", 4), 0, "not a collection text file: it holds NUL bytes (the first at offset 1)"},
        {std::string("\x7f" "ELF\x02\x01\x01\0", 8), 0,
         "not a collection text file: it holds NUL bytes (the first at offset 7)"},
        // A block of a file read in parts names its place in the whole file.
        {std::string("ab\0", 3), 4294967296, "not a collection text file: it holds NUL bytes (the first at offset 4294967298)"},
    };
    for (const Case& c : cases) {
        const Result<void, std::string> checked = checkCollectionText(c.bytes, c.offset);
        if (c.reason.empty())
            EXPECT_TRUE(checked) << c.bytes;
        else
            EXPECT_EQ(checked ? "" : checked.error(), c.reason);
    }
}

TEST(CollectionFile, OpeningAppendsAfterExistingRowsKeepingTheirNumbers)
{
    PointTable table;
    appendRows(table, {{"1", "a", "b", "c"}, {"2", "d", "e", "f"}});
    appendCollectionText(table, "1,x,y,z\r\n");
    EXPECT_EQ(rowsOf(table), (std::vector<Row>{{"1", "a", "b", "c"}, {"2", "d", "e", "f"}, {"1", "x", "y", "z"}}));
}

TEST(CollectionFile, SaveThenOpenGivesTheSameRows)
{
    PointTable table;
    appendRows(table, {{"1", "49.61", "6.12", "301.5"}, {"2", "-0.000001", "179.99999999999997", "-12"}, {"3", "", "x", "0"}});
    PointTable again;
    appendCollectionText(again, buildCollectionText(table));
    EXPECT_EQ(rowsOf(again), rowsOf(table));
}

}  // namespace
}  // namespace vormelin
