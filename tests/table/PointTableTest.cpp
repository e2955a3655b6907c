#include "table/PointTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vormelin {
namespace {

struct Recorder : PointTableObserver {
    std::vector<std::string> events;
    void rowsAppended(int first, int last) override
    {
        events.push_back("appended " + std::to_string(first) + "-" + std::to_string(last));
    }
    void cellsChanged(int first, int last) override
    {
        events.push_back("changed " + std::to_string(first) + "-" + std::to_string(last));
    }
    void rowsCleared() override { events.push_back("cleared"); }
};

TEST(PointTable, AppendsNumberedFromZeroAndRestartsAfterClear)
{
    PointTable table;
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.appendRow(), 0);
    EXPECT_EQ(table.appendRow(), 1);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table.cellText(1, column), "");
    table.clearRows();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.appendRow(), 0);
}

TEST(PointTable, CellsKeepTheirExactBytes)
{
    const std::vector<std::string> texts = {
        "  30.5 ", std::string("a\0b", 3), "\xb5\xe3\xba\xc5", "1,2\r\n3", "", std::string(1, '\xff')};
    PointTable table;
    for (const std::string& text : texts) {
        const int r = table.appendRow();
        for (int column = 0; column < 4; ++column)
            table.setCellText(r, column, text + std::to_string(column));
    }
    for (int r = 0; r < table.rowCount(); ++r)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(table.cellText(r, column), texts[r] + std::to_string(column));
}

TEST(PointTable, OverwritingCellsKeepsEveryOtherCellAndCompacts)
{
    PointTable table;
    for (int r = 0; r < 100; ++r) {
        table.appendRow();
        for (int column = 0; column < 4; ++column)
            table.setCellText(r, column, "r" + std::to_string(r) + "c" + std::to_string(column));
    }
    // Rewrite one column many times over: garbage must be compacted away
    // without disturbing any other cell.
    for (int round = 0; round < 200; ++round)
        for (int r = 0; r < 100; ++r)
            table.setCellText(r, 2, std::string(static_cast<std::size_t>(round % 7), 'x') + std::to_string(round));
    for (int r = 0; r < 100; ++r) {
        EXPECT_EQ(table.cellText(r, 0), "r" + std::to_string(r) + "c0");
        EXPECT_EQ(table.cellText(r, 2), std::string(199 % 7, 'x') + "199");
        EXPECT_EQ(table.cellText(r, 3), "r" + std::to_string(r) + "c3");
    }
    EXPECT_LT(table.storageBytes(), 100u * 4 * 8 + 100 * 40 * 3 + 8192);
}

TEST(PointTable, LongCellsKeepTheirLength)
{
    PointTable table;
    table.appendRow();
    const std::string big(std::size_t{1} << 24, 'z');  // the first length that needs the side table
    table.setCellText(0, 1, big);
    table.setCellText(0, 2, "after");
    EXPECT_EQ(table.cellText(0, 1), big);
    EXPECT_EQ(table.cellText(0, 2), "after");
    table.setCellText(0, 1, "short");
    EXPECT_EQ(table.cellText(0, 1), "short");
}

TEST(PointTable, ObserverHearsSingleOperationsAndBatches)
{
    PointTable table;
    Recorder recorder;
    table.setObserver(&recorder);
    table.appendRow();
    table.setCellText(0, 0, "1");
    {
        PointTable::Batch batch(table);
        table.setCellText(0, 1, "x");
        for (int k = 0; k < 3; ++k) {
            const int r = table.appendRow();
            table.setCellText(r, 0, "n");
        }
    }
    {
        PointTable::Batch batch(table);
        table.clearRows();
        table.appendRow();
        table.appendRow();
    }
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"appended 0-0", "changed 0-0", "changed 0-0", "appended 1-3",
                                                         "cleared", "appended 0-1"}));
}

TEST(PointTable, UncommittedAppendGuardRestoresTheTable)
{
    PointTable table;
    Recorder recorder;
    table.appendRow();
    table.setCellText(0, 0, "kept");
    table.setObserver(&recorder);
    {
        PointTable::Batch batch(table);
        PointTable::AppendGuard guard(table);
        const int r = table.appendRow();
        table.setCellText(r, 0, std::string(std::size_t{1} << 24, 'q'));
    }
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.cellText(0, 0), "kept");
    EXPECT_EQ(table.appendRow(), 1);
    EXPECT_EQ(table.cellText(1, 0), "");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"cleared", "appended 0-0", "appended 1-1"}));
}

// A load undone forgets the garbage its rows left too: counted on, it would
// outweigh the live text, and the table would never compact again.
TEST(PointTable, UndoneRowsTakeTheirGarbageWithThem)
{
    PointTable table;
    table.appendRow("1", "", "", "");
    {
        PointTable::AppendGuard guard(table);
        const int r = table.appendRow();
        table.setCellText(r, 1, std::string(1 << 20, 'a'));
        table.setCellText(r, 2, "last");
        table.setCellText(r, 1, "b");  // a megabyte of garbage
    }
    ASSERT_EQ(table.rowCount(), 1);
    // Rewrites that leave garbage behind: the table compacts as it goes.
    const std::string texts[2] = {std::string(100000, 'x'), std::string(100000, 'y')};
    for (int k = 0; k < 200; ++k) {
        table.setCellText(0, 1, texts[k % 2]);
        table.setCellText(0, 2, texts[(k + 1) % 2]);
    }
    EXPECT_EQ(table.cellText(0, 1), texts[1]);
    EXPECT_LT(table.storageBytes(), std::size_t{2} << 20);
}

// A text taken from the table itself may be stored back, also where the
// store grows and moves.
TEST(PointTable, TextsOfTheTableItselfCanBeStoredBack)
{
    PointTable table;
    table.appendRow("1", "30.5", "114.25", "21.7");
    for (int k = 0; k < 20; ++k) {
        const int r = table.appendRow(table.cellView(k, 0), table.cellView(k, 1), table.cellView(k, 2),
                                      table.cellView(k, 3));
        table.setCellText(r, 1, table.cellView(r, 1));
        table.setCellText(r, 2, table.cellView(0, 2));
    }
    EXPECT_EQ(table.cellText(20, 1), "30.5");
    EXPECT_EQ(table.cellText(20, 2), "114.25");
    EXPECT_EQ(table.cellText(20, 3), "21.7");
}

}  // namespace
}  // namespace vormelin
