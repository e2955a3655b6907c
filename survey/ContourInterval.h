// The basic contour interval (基本等高距) of a topographic map, by its scale
// and the kind of terrain: China's code for engineering surveying, GB 50026
// (table of basic contour intervals), for 1:500 to 1:5000, and the national
// 1:10000 map standards (GB/T 20257.2 symbols, GB/T 13989 series) for
// 1:10000:
//
//                  1:500  1:1000  1:2000  1:5000  1:10000
//   flat            0.5    0.5     1       2       1
//   hilly           0.5    1       2       5       2.5
//   mountain        1      1       2       5       5
//   high mountain   1      2       2       5       10
//
// Every fifth contour is an index contour (计曲线), the others intermediate
// ones (首曲线).
#pragma once

#include <optional>
#include <string_view>

namespace vormelin::survey {

enum class TerrainKind { flat, hilly, mountain, highMountain };

// "flat", "hilly", "mountain", "high-mountain".
std::optional<TerrainKind> parseTerrainKind(std::string_view text) noexcept;

// Metres; nullopt for a scale other than 1:500, 1:1000, 1:2000, 1:5000 and 1:10000.
std::optional<double> basicContourInterval(int scaleDenominator, TerrainKind kind) noexcept;

inline constexpr int kDefaultIndexEvery = 5;

}  // namespace vormelin::survey
