#include "earth/world/TileList.h"

#include <algorithm>
#include <cmath>

#include "table/CellText.h"

namespace vormelin::world {
namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (text.size() < at + count)
        return false;
    value = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return false;
        value = value * 10 + (text[k] - '0');
    }
    return true;
}

}  // namespace

std::optional<Cell> cellOfTileName(std::string_view name)
{
    // Copernicus_DSM_COG_<arc seconds>_<N|S>dd_00_<E|W>ddd_00_DEM
    constexpr std::string_view kStart = "Copernicus_DSM_COG_";
    if (name.substr(0, kStart.size()) != kStart)
        return std::nullopt;
    std::size_t at = kStart.size();
    int resolution = 0;
    std::size_t resolutionDigits = 0;
    while (at + resolutionDigits < name.size() && name[at + resolutionDigits] >= '0'
           && name[at + resolutionDigits] <= '9')
        ++resolutionDigits;
    if (resolutionDigits == 0 || !digits(name, at, resolutionDigits, resolution))
        return std::nullopt;
    at += resolutionDigits;
    int latitude = 0;
    int longitude = 0;
    if (name.size() != at + 19 || name[at] != '_' || (name[at + 1] != 'N' && name[at + 1] != 'S')
        || !digits(name, at + 2, 2, latitude) || name.substr(at + 4, 4) != "_00_"
        || (name[at + 8] != 'E' && name[at + 8] != 'W') || !digits(name, at + 9, 3, longitude)
        || name.substr(at + 12, 7) != "_00_DEM")
        return std::nullopt;
    const Cell cell{name[at + 1] == 'S' ? -latitude : latitude, name[at + 8] == 'W' ? -longitude : longitude};
    if (cell.south < -90 || cell.south > 89 || cell.west < -180 || cell.west > 179)
        return std::nullopt;
    return cell;
}

Cell cellAt(double latitude, double longitude) noexcept
{
    double wrapped = std::fmod(longitude + 180, 360);
    if (wrapped < 0)
        wrapped += 360;
    const int west = static_cast<int>(std::floor(wrapped)) - 180;
    const int south = static_cast<int>(std::floor(latitude));
    return {std::clamp(south, -90, 89), std::clamp(west, -180, 179)};
}

Result<TileList, std::string> TileList::parse(std::string_view text, const std::string& where)
{
    TileList list;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty())
            continue;
        const std::optional<Cell> cell = cellOfTileName(line);
        if (!cell) {
            const std::string shown(line.substr(0, 80));
            return fail(where + " is not a list of terrain tiles: line " + wholeNumberText(static_cast<std::int64_t>(lineNumber))
                        + " is \"" + shown + "\", not a tile name such as Copernicus_DSM_COG_10_N31_00_E114_00_DEM");
        }
        std::int32_t& slot = list.byCell_[static_cast<std::size_t>(index(*cell))];
        if (slot >= 0)
            return fail(where + " lists two tiles for one cell: " + list.names_[static_cast<std::size_t>(slot)]
                        + " and " + std::string(line));
        slot = static_cast<std::int32_t>(list.names_.size());
        list.names_.emplace_back(line);
    }
    if (list.names_.empty())
        return fail(where + " lists no tiles");
    return list;
}

const std::string* TileList::tileOf(Cell cell) const noexcept
{
    if (cell.south < -90 || cell.south > 89 || cell.west < -180 || cell.west > 179)
        return nullptr;
    const std::int32_t slot = byCell_[static_cast<std::size_t>(index(cell))];
    return slot < 0 ? nullptr : &names_[static_cast<std::size_t>(slot)];
}

}  // namespace vormelin::world
