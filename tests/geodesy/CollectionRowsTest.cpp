#include "geodesy/CollectionRows.h"

#include <gtest/gtest.h>

#include "support/TableRows.h"

namespace vormelin {
namespace {

// After a load the rows whose latitude, longitude or altitude holds no
// number are named by their place in the table, from the first row loaded.
TEST(CollectionRows, RowsWithoutNumberAreNamedAfterALoad)
{
    PointTable table;
    testing::appendRows(table, {{"1", "", "", ""}});  // loaded before: not looked at again
    testing::appendRows(table, {{"点号", "纬度", "经度", "海拔"},
                                {"1", "30", "114.3", "50"},
                                {"2", "30", "114.3", "山顶"},
                                {"3", "30", "114.3", ""},
                                {"4", " 30.5x", "+114", "-1e3"}});
    RowList rows;
    noteRowsWithoutNumber(table, 1, 2, rows);
    EXPECT_EQ(rows.count, 3);
    EXPECT_EQ(rows.first, (std::vector<std::int64_t>{2, 4, 5}));
    EXPECT_EQ(describeLoadedRowsWithoutNumber(rows),
              "3 rows have no number in the latitude, longitude or altitude (rows 2, 4, 5); they are kept as the "
              "file has them, and a conversion takes those values as 0.");

    RowList one;
    one.add(1);
    EXPECT_EQ(describeLoadedRowsWithoutNumber(one),
              "1 row has no number in the latitude, longitude or altitude (row 1); it is kept as the file has it, "
              "and a conversion takes those values as 0.");
    EXPECT_EQ(describeLoadedRowsWithoutNumber(RowList{}), "");
}

}  // namespace
}  // namespace vormelin
