#include "files/SurveyExport.h"

#include <gtest/gtest.h>

#include "support/TableRows.h"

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

}  // namespace
}  // namespace vormelin
