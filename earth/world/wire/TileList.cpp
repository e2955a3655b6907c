/*
 * Reads a list of terrain tile names, one a line, into a table that finds the tile of a one-degree
 * cell. readTileName turns a name into the cell of its south-west corner or says what is wrong
 * with it, and parse builds on it, failing on the first bad line or second tile for a cell. cellAt
 * gives the cell that holds a point, in the form tileOf looks up. The table keeps positions in
 * names_, so the two are filled together.
 */
#include "earth/world/wire/TileList.h"

#include <algorithm>
#include <cmath>

#include "earth/world/wire/ShownText.h"
#include "table/CellText.h"

namespace vormelin::world {
namespace {

constexpr std::string_view kExample = "Copernicus_DSM_COG_10_N31_00_E114_00_DEM";

// Exactly count digits at text's start, as a number; moves text past them.
std::optional<int> digits(std::string_view& text, std::size_t count)
{
    // There is no overflow test, so count must stay small enough for an int; the callers here pass
    // at most 4. On failure text is left where it was.
    if (text.size() < count)
        return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
        value = value * 10 + (text[k] - '0');
    }
    text.remove_prefix(count);
    return value;
}

// Moves text only on a match, so it can stand in a chain of || tests where the next one looks at
// what follows.
bool consume(std::string_view& text, std::string_view start)
{
    if (text.substr(0, start.size()) != start)
        return false;
    text.remove_prefix(start.size());
    return true;
}

}  // namespace

Result<Cell, std::string> readTileName(std::string_view name)
{
    // Copernicus_DSM_COG_<resolution>_<N|S>dd_00_<E|W>ddd_00_DEM
    std::string_view rest = name;
    if (!consume(rest, "Copernicus_DSM_COG_"))
        return fail(std::string("it does not start with Copernicus_DSM_COG_"));
    std::size_t resolutionDigits = 0;
    while (resolutionDigits < rest.size() && rest[resolutionDigits] >= '0' && rest[resolutionDigits] <= '9')
        ++resolutionDigits;
    if (resolutionDigits == 0)
        return fail(std::string("it has no resolution after Copernicus_DSM_COG_"));
    const std::string_view resolutionText = rest.substr(0, resolutionDigits);
    // The order matters: the count is tested before digits() makes an int of it, and digits() then
    // moves rest past the number. A leading 0 rules out both zero and padded forms such as "010".
    if (resolutionDigits > 4 || rest[0] == '0' || *digits(rest, resolutionDigits) > 3600)
        return fail("its resolution, " + shownText(resolutionText, 20)
                    + ", is not 1 to 3600 tenths of an arc second");
    if (!consume(rest, "_") || rest.empty() || (rest[0] != 'N' && rest[0] != 'S'))
        return fail(std::string("its latitude is not N or S and two digits"));
    const bool south = rest[0] == 'S';
    rest.remove_prefix(1);
    const std::optional<int> latitude = digits(rest, 2);
    if (!latitude || !consume(rest, "_00_") || rest.empty() || (rest[0] != 'E' && rest[0] != 'W'))
        return fail(std::string("its latitude is not N or S, two digits and _00, or no E or W follows"));
    const bool west = rest[0] == 'W';
    rest.remove_prefix(1);
    const std::optional<int> longitude = digits(rest, 3);
    // Compares all that is left, so nothing may follow "_00_DEM".
    if (!longitude || rest != "_00_DEM")
        return fail(std::string("its longitude is not E or W, three digits and _00_DEM at the end"));
    // N31 and E114 give {31, 114}; S01 and W001 give {-1, -1}. N00 and S00 name the same cell,
    // which parse() reports as a duplicate if both are listed.
    const Cell cell{south ? -*latitude : *latitude, west ? -*longitude : *longitude};
    // Two and three digits can say up to 99 and 999. The corner is the cell's lower one, so 90
    // south is valid but 90 north is not.
    if (cell.south < -90 || cell.south > 89 || cell.west < -180 || cell.west > 179)
        return fail(std::string("its south-west corner is not on the globe (latitude -90 to 89, longitude -180 to "
                                "179)"));
    return cell;
}

// For callers that need no reason: any name that readTileName refuses gives nullopt.
std::optional<Cell> cellOfTileName(std::string_view name)
{
    Result<Cell, std::string> cell = readTileName(name);
    return cell ? std::optional<Cell>(*cell) : std::nullopt;
}

Cell cellAt(double latitude, double longitude) noexcept
{
    // Brings any longitude into 0 to 360 from the date line: 190 gives 10 and so west -170; -190
    // gives -10, then 350, and so west 170. Both arguments must be finite, as the casts to int
    // below need a value that fits.
    double wrapped = std::fmod(longitude + 180, 360);
    if (wrapped < 0)
        wrapped += 360;
    const int west = static_cast<int>(std::floor(wrapped)) - 180;
    // floor, not a plain cast, which rounds towards zero: latitude -0.5 lies in cell -1, not 0.
    const int south = static_cast<int>(std::floor(latitude));
    // The pole at 90 has no cell of its own and falls in row 89. West needs its clamp because a
    // tiny negative remainder plus 360 can round to 360, which would give 180.
    return {std::clamp(south, -90, 89), std::clamp(west, -180, 179)};
}

Result<TileList, std::string> TileList::parse(std::string_view text, const std::string& where)
{
    if (text.size() > kTileListBytes)
        return fail(where + " is not a list of terrain tiles: it is longer than "
                    + wholeNumberText(static_cast<std::int64_t>(kTileListBytes >> 20))
                    + " MiB (the list of the Copernicus DEM is about 1.5 MB)");
    TileList list;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank lines count too, so the number in a message matches the line in the file.
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty())
            continue;
        const Result<Cell, std::string> cell = readTileName(line);
        if (!cell)
            return fail(where + " is not a list of terrain tiles: line "
                        + wholeNumberText(static_cast<std::int64_t>(lineNumber)) + " is \"" + shownText(line, 80)
                        + "\", not a tile name such as " + std::string(kExample) + ": " + cell.error());
        // A reference, so that the assignment below fills the table. A negative slot means that
        // the cell has no tile yet.
        std::int32_t& slot = list.byCell_[static_cast<std::size_t>(index(*cell))];
        // Two names for one cell may differ in their resolution; the list is refused rather than
        // one of them chosen.
        if (slot >= 0)
            return fail(where + " lists two tiles for one cell: " + list.names_[static_cast<std::size_t>(slot)]
                        + " and " + std::string(line));
        // Taken before the name is added, when the size is the position that the name will get.
        slot = static_cast<std::int32_t>(list.names_.size());
        list.names_.emplace_back(line);
    }
    if (list.names_.empty())
        return fail(where + " lists no tiles");
    return list;
}

const std::string* TileList::tileOf(Cell cell) const noexcept
{
    // Must come before index(), since a Cell can be made with any numbers and the result is used
    // as a position in byCell_.
    if (cell.south < -90 || cell.south > 89 || cell.west < -180 || cell.west > 179)
        return nullptr;
    const std::int32_t slot = byCell_[static_cast<std::size_t>(index(cell))];
    // The pointer leads into names_, so it is good only as long as this list lives unchanged.
    return slot < 0 ? nullptr : &names_[static_cast<std::size_t>(slot)];
}

}  // namespace vormelin::world
