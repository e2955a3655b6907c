#include "geodesy/PlaneConversion.h"

#include <gtest/gtest.h>

#include "support/TableRows.h"

namespace vormelin {
namespace {

using testing::appendRows;
using testing::Row;
using testing::rowsOf;

TEST(PlaneConversion, ConvertsEachRowNumberingFromThePlaneTable)
{
    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "114.3", "50"}, {"7", "39.9", "116.4", "43.21875"}, {"9", "-33.9", "151.2", "-3"}});
    const ConversionReport report = convertToPlaneTable(collection, plane);
    EXPECT_EQ(report.rowsConverted, 3);
    EXPECT_EQ(report.rowsWithoutNumber, 0);
    EXPECT_EQ(rowsOf(plane), (std::vector<Row>{{"1", "3320151.288", "38528945.951", "50.000"},
                                               {"2", "4418598.001", "39448688.856", "43.219"},
                                               {"3", "3753217.636", "50610994.575", "-3.000"}}));
}

TEST(PlaneConversion, SecondConversionAppendsAFullSetNumberedOn)
{
    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "114.3", "50"}, {"2", "30.1", "114.3", "51"}, {"3", "30.2", "114.3", "52"}});
    convertToPlaneTable(collection, plane);
    convertToPlaneTable(collection, plane);
    ASSERT_EQ(plane.rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(plane.cellText(r, 0), std::to_string(r + 1));
        if (r >= 3) {
            for (int column = 1; column < 4; ++column)
                EXPECT_EQ(plane.cellText(r, column), plane.cellText(r - 3, column));
        }
    }
    EXPECT_EQ(collection.rowCount(), 3);

    PointTable empty;
    convertToPlaneTable(empty, plane);
    EXPECT_EQ(plane.rowCount(), 6);
}

TEST(PlaneConversion, RowsWithoutNumberKeepTheirPlaceAndAreReported)
{
    PointTable collection, plane;
    std::vector<Row> rows;
    for (int k = 1; k <= 14; ++k)
        rows.push_back({std::to_string(k), k % 2 == 0 ? "" : "30", k == 3 ? "abc" : "114.3", "x"});
    appendRows(collection, rows);
    const ConversionReport report = convertToPlaneTable(collection, plane);
    EXPECT_EQ(plane.rowCount(), 14);
    EXPECT_EQ(report.rowsWithoutNumber, 8);  // the even rows and row 3
    EXPECT_EQ(report.firstRowsWithoutNumber, (std::vector<std::int64_t>{2, 3, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(plane.cellText(0, 3), "0.000");  // an altitude without a number reads as 0
    EXPECT_EQ(describeRowsWithoutNumber(report).substr(0, 64),
              "8 rows have no number in the latitude or longitude (rows 2, 3, 4");

    ConversionReport many;
    many.rowsWithoutNumber = 12;
    many.firstRowsWithoutNumber = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_NE(describeRowsWithoutNumber(many).find("rows 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)"), std::string::npos);
    EXPECT_EQ(describeRowsWithoutNumber(ConversionReport{}), "");
}

TEST(PlaneConversion, ThreadsGiveTheSameRowsInTheSameOrder)
{
    PointTable collection;
    for (int k = 0; k < 100000; ++k) {  // several blocks of rows
        const int r = collection.appendRow();
        collection.setCellText(r, 1, std::to_string(18 + k * 0.0003));
        collection.setCellText(r, 2, k % 9999 == 0 ? "x" : std::to_string(100 + k * 0.0001));
        collection.setCellText(r, 3, std::to_string(k % 977));
    }
    PointTable one, several;
    testing::appendRows(several, {{"1", "a", "b", "c"}});
    const ConversionReport a = convertToPlaneTable(collection, one, std::nullopt, 1);
    const ConversionReport b = convertToPlaneTable(collection, several, std::nullopt, 5);
    ASSERT_EQ(several.rowCount(), 100001);
    EXPECT_EQ(a.firstRowsWithoutNumber, b.firstRowsWithoutNumber);
    EXPECT_EQ(a.rowsWithoutNumber, 11);
    EXPECT_EQ(b.rowsWithoutNumber, 11);
    for (int r = 0; r < one.rowCount(); ++r) {
        ASSERT_EQ(several.cellText(r + 1, 0), std::to_string(r + 2));
        for (int column = 1; column < 4; ++column)
            ASSERT_EQ(several.cellText(r + 1, column), one.cellText(r, column)) << r;
    }
}

TEST(PlaneConversion, ForcedZoneAppliesToEveryRow)
{
    PointTable collection, own, forced;
    appendRows(collection, {{"1", "31.2", "121.4", "0"}, {"2", "31.2", "121.6", "0"}});
    convertToPlaneTable(collection, own);
    convertToPlaneTable(collection, forced, 40);
    EXPECT_EQ(own.cellText(1, 2).substr(0, 2), "41");
    EXPECT_EQ(forced.cellText(0, 2).substr(0, 2), "40");
    EXPECT_EQ(forced.cellText(1, 2).substr(0, 2), "40");
    EXPECT_EQ(forced.cellText(0, 2), own.cellText(0, 2));
}

}  // namespace
}  // namespace vormelin
