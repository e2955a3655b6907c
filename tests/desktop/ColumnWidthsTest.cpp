#include "desktop/ColumnWidths.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vormelin {
namespace {

int sum(const std::vector<int>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0);
}

TEST(ColumnWidths, FitTheRowsOfEitherListNearTheirDefinitions)
{
    struct Case {
        std::span<const ColumnSpec> columns;
        int width;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Room for all: the definitions stand.
        {kMainWindow.columns, 480, {60, 140, 140, 140}},
        {kMainWindow.columns, 600, {60, 140, 140, 140}},
        // The main window's list less a 1-px frame and a 16-px scroll bar:
        // 462 of 480, each column in proportion, the odd pixels to the
        // columns that lost most of one.
        {kMainWindow.columns, 462, {58, 135, 135, 134}},
        // The conversion window's list less a 2-px client edge and a 17-px bar.
        {kConversionWindow.columns, 339, {57, 94, 94, 94}},
        {kConversionWindow.columns, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<int> widths = fittedColumnWidths(c.columns, c.width);
        EXPECT_EQ(widths, c.expected) << c.width;
        if (c.width < 480) {
            EXPECT_EQ(sum(widths), c.width);
        }
    }
}

TEST(ColumnWidths, NoColumnStraysMoreThanItsShareFromItsDefinition)
{
    for (int width = 1; width <= 480; ++width) {
        const std::vector<int> widths = fittedColumnWidths(kMainWindow.columns, width);
        ASSERT_EQ(sum(widths), width);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const double share = kMainWindow.columns[i].width * width / 480.0;
            EXPECT_LT(std::abs(widths[i] - share), 1.0) << width << " column " << i;
        }
    }
}

}  // namespace
}  // namespace vormelin
