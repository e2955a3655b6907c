// joinRows cuts the rows into parts that threads write side by side; the
// text must be the one a single thread writes, in every file format.
#include "files/JoinRows.h"

#include <gtest/gtest.h>

#include <string>

#include "files/CollectionFile.h"
#include "files/SurveyExport.h"
#include "table/PointTable.h"

namespace vormelin {
namespace {

TEST(JoinRows, ThreadsWriteTheTextOfOneThread)
{
    // Enough rows for several parts, with empty cells and lines of differing
    // lengths, so that every part starts at a different offset.
    PointTable table;
    for (int r = 0; r < 300000; ++r)
        table.appendRow(std::to_string(r + 1), r % 7 ? "3320151.288" : "", std::to_string(38500000 + r),
                        r % 3 ? "21.7" : "");
    for (const unsigned threads : {2u, 5u}) {
        EXPECT_EQ(buildCollectionText(table, threads), buildCollectionText(table, 1)) << threads;
        EXPECT_EQ(buildCassText(table, threads), buildCassText(table, 1)) << threads;
        EXPECT_EQ(buildMapGisText(table, threads), buildMapGisText(table, 1)) << threads;
    }
}

}  // namespace
}  // namespace vormelin
