// A grid laid out in plane coordinates rather than over a view: nodes at
// whole multiples of a spacing inside bounds in northing X and easting Y, and
// the spacing that a map scale's usual density of spot heights asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "geodesy/GaussKruger.h"

namespace vormelin {

struct PlaneBounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // metres: X north, Y east
};

// Rows of constant northing from the south, nodes in a row from the west:
// the order of the view grid, south-west corner first.
struct PlaneGrid {
    double spacing = 0;
    std::int64_t firstRow = 0;     // the southern row's northing is firstRow × spacing
    std::int64_t firstColumn = 0;  // the western column's easting is firstColumn × spacing
    int rows = 0;
    int columns = 0;

    std::int64_t nodeCount() const noexcept { return std::int64_t{rows} * columns; }
    // Row i and column j from 0.
    PlanePoint node(int i, int j) const noexcept
    {
        return {static_cast<double>(firstRow + i) * spacing, static_cast<double>(firstColumn + j) * spacing};
    }
};

// More nodes than this ask for a larger spacing where the nodes are held
// in a table (whose rows are counted in an int, and whose memory grows with
// them); a stream takes any grid whose output its disk holds.
inline constexpr std::int64_t kMaxPlaneGridNodes = 10'000'000;
// The spacings a grid takes, metres: below a millimetre the plane files
// (three decimals) could not tell its nodes apart; 10,000 km is a quarter
// meridian.
inline constexpr double kMinPlaneGridSpacing = 0.001;
inline constexpr double kMaxPlaneGridSpacing = 1e7;

// The grid of the multiples of spacing within the bounds (a multiple on a
// bound is inside; no node lies outside, whatever the spacing). Fails on
// bounds beyond kPlaneCoordinateLimit or the wrong way round, a spacing
// outside kMinPlaneGridSpacing … kMaxPlaneGridSpacing, bounds with no multiple inside, and
// more than mostNodes nodes (the message names the smallest spacing that
// would do), or more rows or columns than an int counts.
Result<PlaneGrid, std::string> planeGrid(PlaneBounds bounds, double spacing,
                                         std::int64_t mostNodes = kMaxPlaneGridNodes);

// The map scales whose spot-height spacing spotHeightSpacing knows: the
// denominators 500, 1000, 2000, 5000 and 10000, from "1:500" and the like.
std::optional<int> parseMapScale(std::string_view text);

// The spacing of terrain points at a map scale, metres: the largest spacing
// of terrain points that China's code for engineering surveying (GB 50026,
// table of terrain point spacing) allows at that scale: 15 m at 1:500, 30 m
// at 1:1000, 50 m at 1:2000 and 100 m at 1:5000. The code stops at 1:5000;
// 1:10000 takes the 1:5000 spacing on the map, 2 cm, so 200 m. nullopt for
// another scale.
std::optional<double> spotHeightSpacing(int scaleDenominator);

}  // namespace vormelin
