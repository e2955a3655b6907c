#include "desktop/ColumnWidths.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace vormelin {

std::vector<int> fittedColumnWidths(std::span<const ColumnSpec> columns, int width)
{
    std::vector<int> widths;
    std::int64_t total = 0;
    for (const ColumnSpec& column : columns) {
        widths.push_back(std::max(column.width, 0));
        total += widths.back();
    }
    if (total <= width)
        return widths;
    if (width <= 0) {
        std::fill(widths.begin(), widths.end(), 0);
        return widths;
    }
    // Each column's share of width, rounded down; what the rounding dropped
    // (in units of 1/total pixel) decides who gets the pixels left over.
    std::vector<std::int64_t> dropped(widths.size());
    int given = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::int64_t share = std::int64_t{widths[i]} * width;
        dropped[i] = share % total;
        widths[i] = static_cast<int>(share / total);
        given += widths[i];
    }
    std::vector<std::size_t> order(widths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dropped[a] > dropped[b]; });
    for (std::size_t k = 0; given < width && k < order.size(); ++k, ++given)
        ++widths[order[k]];
    return widths;
}

}  // namespace vormelin
