#include "sampling/PlaneGrid.h"

#include <cmath>

#include "table/CellText.h"

namespace vormelin {

namespace {

// The first and last multiples of spacing in [low, high]; a multiple that
// misses a bound only by rounding, by a nanometre per metre of the bound (at
// least a nanometre), counts as on it. The slack is measured in metres, so
// that a spacing far larger than the bounds gives no node far outside them.
bool multiplesWithin(double low, double high, double spacing, double& first, double& last)
{
    const double slack = 1e-9 * std::max(1.0, std::max(std::fabs(low), std::fabs(high))) / spacing;
    first = std::ceil(low / spacing - slack);
    last = std::floor(high / spacing + slack);
    return first <= last;
}

}  // namespace

Result<PlaneGrid, std::string> planeGrid(PlaneBounds b, double spacing, std::int64_t mostNodes)
{
    for (const double coordinate : {b.xMin, b.yMin, b.xMax, b.yMax})
        if (!(std::fabs(coordinate) <= kPlaneCoordinateLimit))
            return fail("the bounds must be four numbers of metres from -1e9 to 1e9, not " + numberText(coordinate));
    if (b.xMin > b.xMax || b.yMin > b.yMax)
        return fail("the bounds go XMIN,YMIN,XMAX,YMAX (X north, Y east) with XMIN <= XMAX and YMIN <= YMAX; "
                    "these run the other way: " + numberText(b.xMin) + "," + numberText(b.yMin) + ","
                    + numberText(b.xMax) + "," + numberText(b.yMax));
    if (!(spacing >= kMinPlaneGridSpacing && spacing <= kMaxPlaneGridSpacing))
        return fail("the spacing must be from 0.001 to 10000000 metres, not " + numberText(spacing));
    double row0, row1, column0, column1;
    if (!multiplesWithin(b.xMin, b.xMax, spacing, row0, row1) || !multiplesWithin(b.yMin, b.yMax, spacing, column0, column1))
        return fail("no multiple of the spacing " + numberText(spacing) + " m lies within the bounds; "
                    "widen them or take a smaller spacing");
    // Node numbers beyond 2^53 would no longer be whole numbers in a double.
    constexpr double kLargestIndex = 9007199254740992.0;
    if (std::fabs(row0) > kLargestIndex || std::fabs(row1) > kLargestIndex || std::fabs(column0) > kLargestIndex
        || std::fabs(column1) > kLargestIndex)
        return fail("the bounds lie too far out for a spacing of " + numberText(spacing) + " m");
    const double rows = row1 - row0 + 1, columns = column1 - column0 + 1;
    const double nodes = rows * columns;
    // Rows and columns are counted in an int; a limit of nodes below that
    // keeps them within it.
    constexpr double kMostRows = 2147483647.0;
    if (static_cast<double>(mostNodes) > kMostRows && (rows > kMostRows || columns > kMostRows))
        return fail("the bounds hold " + wholeNumberText(static_cast<std::int64_t>(rows > kMostRows ? rows : columns))
                    + (rows > kMostRows ? " rows" : " columns") + " of nodes at a spacing of " + numberText(spacing)
                    + " m, more than a grid takes (2147483647); take a larger spacing or split the bounds");
    if (nodes > static_cast<double>(mostNodes)) {
        // The spacing that brings the count within the limit, to whole metres
        // upwards (in tenths below ten metres).
        const double area = (b.xMax - b.xMin + spacing) * (b.yMax - b.yMin + spacing);
        const double needed = std::sqrt(area / static_cast<double>(mostNodes));
        const std::string count = nodes < 1e15 ? wholeNumberText(static_cast<std::int64_t>(nodes)) : "far more";
        if (!std::isfinite(needed))
            return fail("the bounds hold " + count + " nodes, more than the " + wholeNumberText(mostNodes)
                        + " a run may sample; take smaller bounds");
        const double step = needed < 10 ? 0.1 : 1;
        double suggestion = std::ceil(needed / step) * step;
        for (int i = 0; i < 100; ++i) {
            double f0, f1, g0, g1;
            if (!multiplesWithin(b.xMin, b.xMax, suggestion, f0, f1) || !multiplesWithin(b.yMin, b.yMax, suggestion, g0, g1)
                || (f1 - f0 + 1) * (g1 - g0 + 1) <= static_cast<double>(mostNodes))
                break;
            suggestion += step;
        }
        return fail("the bounds hold " + count + " nodes at a spacing of " + numberText(spacing)
                    + " m, more than the " + wholeNumberText(mostNodes)
                    + " a run may sample; take a spacing of at least " + numberText(std::round(suggestion * 10) / 10)
                    + " m or smaller bounds");
    }
    PlaneGrid grid;
    grid.spacing = spacing;
    grid.firstRow = static_cast<std::int64_t>(row0);
    grid.firstColumn = static_cast<std::int64_t>(column0);
    grid.rows = static_cast<int>(rows);
    grid.columns = static_cast<int>(columns);
    return grid;
}

std::optional<int> parseMapScale(std::string_view text)
{
    for (const int denominator : {500, 1000, 2000, 5000, 10000}) {
        const std::string plain = "1:" + wholeNumberText(denominator);
        if (text == plain)
            return denominator;
    }
    return std::nullopt;
}

std::optional<double> spotHeightSpacing(int scaleDenominator)
{
    switch (scaleDenominator) {
    case 500: return 15;
    case 1000: return 30;
    case 2000: return 50;
    case 5000: return 100;
    case 10000: return 200;
    default: return std::nullopt;
    }
}

}  // namespace vormelin
