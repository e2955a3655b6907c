// appendCollectionText on any bytes: no crash, no sanitizer report, and the
// rows are the ones a plain reading of the line rules gives. A table that
// already holds a row keeps it untouched, and writing the new rows back out
// reads back as the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "files/CollectionFile.h"
#include "table/PointTable.h"

namespace {

using Row = std::vector<std::string>;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "collection_fuzz: %s\n", what);
        std::abort();
    }
}

// The rows the line rules give, read the slow and obvious way: lines end at
// CR LF, a line with at least two commas is a row, its first four comma
// pieces are the cells (the fourth empty when there are only three).
std::vector<Row> referenceRows(std::string_view content)
{
    std::vector<Row> rows;
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = content.find("\r\n");
        lines.push_back(content.substr(0, end));
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 2);
    }
    for (std::string_view line : lines) {
        std::vector<std::string> pieces;
        std::string piece;
        for (const char c : line) {
            if (c == ',') {
                pieces.push_back(piece);
                piece.clear();
            } else {
                piece += c;
            }
        }
        pieces.push_back(piece);
        if (pieces.size() < 3)
            continue;
        pieces.resize(4);
        rows.push_back(pieces);
    }
    return rows;
}

std::vector<Row> tableRows(const vormelin::PointTable& table, int from)
{
    std::vector<Row> rows;
    for (int r = from; r < table.rowCount(); ++r) {
        Row row;
        for (int c = 0; c < vormelin::PointTable::kColumnCount; ++c)
            row.push_back(table.cellText(r, c));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    vormelin::PointTable table;
    const int kept = table.appendRow();
    table.setCellText(kept, 0, "1");
    table.setCellText(kept, 1, "30.5");
    table.setCellText(kept, 2, "114.25");
    table.setCellText(kept, 3, "12");

    const int appended = vormelin::appendCollectionText(table, content);
    check(appended == table.rowCount() - 1, "the returned count is not the rows appended");
    check(table.cellView(kept, 0) == "1" && table.cellView(kept, 1) == "30.5" && table.cellView(kept, 2) == "114.25"
              && table.cellView(kept, 3) == "12",
          "the row held before the append changed");

    const std::vector<Row> rows = tableRows(table, 1);
    check(rows == referenceRows(content), "the rows differ from the reference reading");

    // No cell can hold a comma or a line end, so the rows survive a round
    // trip through the file text.
    for (const Row& row : rows)
        for (const std::string& cell : row)
            check(cell.find(',') == std::string::npos && cell.find("\r\n") == std::string::npos,
                  "a cell holds a comma or a line end");
    vormelin::PointTable copy;
    vormelin::PointTable fresh;
    for (const Row& row : rows) {
        const int r = fresh.appendRow();
        for (int c = 0; c < vormelin::PointTable::kColumnCount; ++c)
            fresh.setCellText(r, c, row[static_cast<std::size_t>(c)]);
    }
    const std::string written = vormelin::buildCollectionText(fresh);
    check(vormelin::appendCollectionText(copy, written) == appended, "the written text reads back to another count");
    check(tableRows(copy, 0) == rows, "the written text reads back to other rows");
    return 0;
}
