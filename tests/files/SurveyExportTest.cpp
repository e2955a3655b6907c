#include "files/SurveyExport.h"

#include <gtest/gtest.h>

#include "support/TableRows.h"
#include "files/JoinText.h"

namespace vormelin {
namespace {

TEST(SurveyExport, CassAndMapGisPutEastingBeforeNorthing)
{
    PointTable plane;
    EXPECT_EQ(buildCassText(plane), "");
    EXPECT_EQ(buildMapGisText(plane), "");

    testing::appendRows(plane, {{"7", "X", "Y", "H"},
                                {"1", "3320151.288", "38528945.951", "50.000"},
                                {"", "", "", ""}});
    EXPECT_EQ(buildCassText(plane), "7,,Y,X,H\r\n1,,38528945.951,3320151.288,50.000\r\n,,,,\r\n");
    EXPECT_EQ(buildMapGisText(plane), "Y,X,H\r\n38528945.951,3320151.288,50.000\r\n,,\r\n");
}

TEST(SurveyExport, JoinTextJoinsPiecesInOrder)
{
    EXPECT_EQ(joinText({"7", ",,", "Y", ",", "", ",", "H", "\r\n"}), "7,,Y,,H\r\n");
    EXPECT_EQ(joinText({}), "");
}

TEST(SurveyExport, ThreadsWriteTheSameText)
{
    PointTable plane;
    for (int r = 0; r < 300000; ++r)  // several parts of rows
        plane.appendRow(std::to_string(r + 1), r % 5 ? "3320151.288" : "", std::to_string(38500000 + r), "50.000");
    EXPECT_EQ(buildCassText(plane, 6), buildCassText(plane, 1));
    EXPECT_EQ(buildMapGisText(plane, 6), buildMapGisText(plane, 1));
}

}  // namespace
}  // namespace vormelin
