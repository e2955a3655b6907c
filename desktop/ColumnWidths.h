// How a report list's columns fit the list: the definitions' widths add up
// to the list's outer width, but the rows have less room, the frame and,
// once there are more rows than fit, the vertical scroll bar taking their
// share. Both forms size their columns by this one rule, so that every
// column is readable without scrolling sideways.
#pragma once

#include <span>
#include <vector>

#include "desktop/WindowDefinition.h"

namespace vormelin {

// The columns' widths for rows that are width pixels wide (the list's width
// less its frame and the vertical scroll bar's width). Where the definitions'
// widths fit, they are kept. Otherwise every column gives up room in
// proportion to its width, so that none strays far from its definition and
// the widths add up to width exactly; the pixels that the rounding leaves go
// to the columns that lost most of a pixel, the first one first on a tie. A
// width of 0 or less gives every column 0.
std::vector<int> fittedColumnWidths(std::span<const ColumnSpec> columns, int width);

}  // namespace vormelin
