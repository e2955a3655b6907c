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

// The longest tile list taken: the list of GLO-30 is about 1.5 MB (26,450
// names), and a list of every cell is under 3 MB.
inline constexpr std::uint64_t kTileListBytes = std::uint64_t{64} << 20;

// The cell a tile name stands for, or why the name is not one. The name's
// resolution is in tenths of an arc second (10 in GLO-30, 30 in GLO-90): 1
// to 3600, the pixel sizes a tile may have.
Result<Cell, std::string> readTileName(std::string_view name);
// The same, nullopt when the name is not one.
std::optional<Cell> cellOfTileName(std::string_view name);

// The cell holding a position (longitudes of any turn are brought into
// −180 … 180 first; latitude 90 falls in the top row of cells).
Cell cellAt(double latitude, double longitude) noexcept;

class TileList {
public:
    TileList() : byCell_(kCells, -1) {}

    // The text of tileList.txt: one tile name a line, blank lines and CRs
    // ignored. The error names the first line that is not a tile name (and
    // why), or a cell listed twice, or says the text is longer than
    // kTileListBytes; where is the list's address, for the message. A list
    // with a line that is not a tile name is refused whole, never read as
    // sea where that tile would be.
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
