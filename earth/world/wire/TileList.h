// The tiles of a world terrain source: 1 x 1 degree cells named after their
// south-west corner, Copernicus_DSM_COG_10_N31_00_E114_00_DEM (GLO-30; GLO-90
// has COG_30), listed one a line in the source's tileList.txt. A cell whose
// tile is not listed is sea.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace vormelin::world {

// A 1-degree cell by its south-west corner: south in −90 … 89, west in −180 … 179.
struct Cell {
    int south = 0;
    int west = 0;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The cell a tile name stands for; nullopt when the name is not one.
std::optional<Cell> cellOfTileName(std::string_view name);

// The cell holding a position (longitudes of any turn are brought into
// −180 … 180 first; latitude 90 falls in the top row of cells).
Cell cellAt(double latitude, double longitude) noexcept;

class TileList {
public:
    TileList() : byCell_(kCells, -1) {}

    // The text of tileList.txt: one tile name a line, blank lines and CRs
    // ignored. The error names the first line that is not a tile name, or a
    // cell listed twice; where is the list's address, for the message.
    static Result<TileList, std::string> parse(std::string_view text, const std::string& where);

    // The name of the tile of a cell, or nullptr when the cell is sea.
    const std::string* tileOf(Cell cell) const noexcept;
    std::size_t size() const noexcept { return names_.size(); }

private:
    static constexpr int kCells = 180 * 360;
    static int index(Cell cell) noexcept { return (cell.south + 90) * 360 + (cell.west + 180); }

    std::vector<std::string> names_;
    std::vector<std::int32_t> byCell_;
};

}  // namespace vormelin::world
