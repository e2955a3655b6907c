#include "survey/ContourInterval.h"

namespace vormelin::survey {

std::optional<TerrainKind> parseTerrainKind(std::string_view text) noexcept
{
    if (text == "flat")
        return TerrainKind::flat;
    if (text == "hilly")
        return TerrainKind::hilly;
    if (text == "mountain")
        return TerrainKind::mountain;
    if (text == "high-mountain")
        return TerrainKind::highMountain;
    return std::nullopt;
}

std::optional<double> basicContourInterval(int scaleDenominator, TerrainKind kind) noexcept
{
    static constexpr int kScales[] = {500, 1000, 2000, 5000, 10000};
    static constexpr double kIntervals[4][5] = {
        {0.5, 0.5, 1, 2, 1},   // flat
        {0.5, 1, 2, 5, 2.5},   // hilly
        {1, 1, 2, 5, 5},       // mountain
        {1, 2, 2, 5, 10},      // high mountain
    };
    for (int k = 0; k < 5; ++k)
        if (kScales[k] == scaleDenominator)
            return kIntervals[static_cast<int>(kind)][k];
    return std::nullopt;
}

}  // namespace vormelin::survey
