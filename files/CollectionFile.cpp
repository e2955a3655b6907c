#include "files/CollectionFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "files/JoinRows.h"
#include "files/LineScan.h"
#include "files/PointLines.h"

namespace vormelin {

std::string buildCollectionText(const PointTable& table, unsigned threads)
{
    return joinRows(table, [&](int r) { return tableLine(rowCells(table, r)); }, threads);
}

namespace {

// Parses content line by line into table; returns the rows appended.
int parseInto(PointTable& table, std::string_view content)
{
    // One growth for the whole load, no larger than the file can fill: a row
    // needs two commas and ends at a CR LF or the end of the text, and no
    // cell holds a comma or a CR LF.
    const SeparatorCounts counts = countSeparators(content);
    const std::size_t rowsAtMost = std::min(counts.lineEnds + 1, counts.commas / 2);
    const std::size_t roomLeft = static_cast<std::size_t>(INT_MAX - table.rowCount());
    const std::size_t textAtMost = rowsAtMost == 0 ? 0 : content.size() - counts.commas - 2 * counts.lineEnds;
    table.reserve(static_cast<int>(std::min(rowsAtMost, roomLeft)), textAtMost);

    int appended = 0;
    scanCollectionLines(content, [&](const CollectionLine& line) {
        if (!line.isRow())
            return;
        table.appendRow(line.fields[0], line.fields[1], line.fields[2], line.fields[3]);
        ++appended;
    });
    return appended;
}

}  // namespace

Result<void, std::string> checkCollectionText(std::string_view bytes, std::uint64_t offset)
{
    const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size());
    if (!nul)
        return {};
    const auto at = offset + static_cast<std::uint64_t>(static_cast<const char*>(nul) - bytes.data());
    return fail("not a collection text file: it holds NUL bytes (the first at offset " + std::to_string(at) + ")");
}

int appendCollectionText(PointTable& table, std::string_view content)
{
    // The batch outlives the guard, so a view hears of a load that was undone
    // only as the rows that remain.
    PointTable::Batch batch(table);
    PointTable::AppendGuard guard(table);
    const int appended = parseInto(table, content);
    guard.commit();
    return appended;
}

}  // namespace vormelin
