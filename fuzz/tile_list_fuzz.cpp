// A world terrain source's tile list, any bytes: TileList::parse never
// reads past its text and never fails without a reason; a list it takes
// has each tile in the cell its name gives, each cell at most once, and
// every name in it is a tile name. Each line is also read as a name alone:
// a cell it gives is on the globe, and a name refused has a reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "earth/world/wire/TileList.h"

namespace {

using vormelin::world::Cell;
using vormelin::world::TileList;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "tile_list_fuzz: %s\n", what);
        std::abort();
    }
}

bool onTheGlobe(const Cell& cell)
{
    return cell.south >= -90 && cell.south <= 89 && cell.west >= -180 && cell.west <= 179;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t named = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // As the list reads its lines: without the CR, spaces and tabs around.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        const auto cell = vormelin::world::readTileName(line);
        check(cell || !cell.error().empty(), "a name refused without a reason");
        if (cell) {
            check(onTheGlobe(*cell), "a name read as a cell off the globe");
            check(vormelin::world::cellOfTileName(line) == *cell, "the two readings of a name differ");
            ++named;
        }
    }

    const auto list = TileList::parse(text, "L");
    if (!list) {
        check(list.error().rfind("L ", 0) == 0, "a refusal that does not name the list");
        return 0;
    }
    check(list->size() >= 1 && list->size() <= named, "a list of more tiles than names");
    std::size_t found = 0;
    for (int south = -90; south <= 89; ++south)
        for (int west = -180; west <= 179; ++west)
            if (const std::string* tile = list->tileOf({south, west})) {
                const auto cell = vormelin::world::cellOfTileName(*tile);
                check(cell && *cell == (Cell{south, west}), "a tile listed under another cell than its name's");
                ++found;
            }
    check(found == list->size(), "a tile listed twice, or not under its cell");
    check(!list->tileOf({90, 0}) && !list->tileOf({0, 180}), "a tile for a cell off the globe");
    return 0;
}
