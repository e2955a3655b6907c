#include "files/CollectionFile.h"

#include <algorithm>
#include <climits>

#include "files/JoinText.h"

namespace vormelin {

std::size_t textBytes(const PointTable& table, std::size_t separatorBytesPerRow, std::initializer_list<int> columns)
{
    const int n = table.rowCount();
    std::size_t bytes = static_cast<std::size_t>(n) * separatorBytesPerRow;
    for (int r = 0; r < n; ++r)
        for (const int column : columns)
            bytes += table.cellView(r, column).size();
    return bytes;
}

std::string buildCollectionText(const PointTable& table)
{
    const int n = table.rowCount();
    std::string text;
    text.reserve(textBytes(table, 5, {0, 1, 2, 3}));
    for (int r = 0; r < n; ++r)
        appendJoinedText(text, {table.cellView(r, 0), ",", table.cellView(r, 1), ",", table.cellView(r, 2), ",",
                                table.cellView(r, 3), "\r\n"});
    return text;
}


int appendCollectionText(PointTable& table, std::string_view content)
{
    // The batch outlives the guard, so a view hears of a load that was undone
    // only as the rows that remain.
    PointTable::Batch batch(table);
    PointTable::AppendGuard guard(table);
    // One growth for the whole load: at most a row per line, and no more
    // text than the content holds.
    const std::size_t lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    table.reserve(static_cast<int>(std::min<std::size_t>(lines, static_cast<std::size_t>(INT_MAX))), content.size());
    int appended = 0;
    const char* const end = content.data() + content.size();
    const char* p = content.data();
    for (;;) {
        // One pass over the line: the first four fields and the line's end.
        std::string_view fields[4];
        int fieldCount = 0;
        const char* fieldStart = p;
        bool lastLine = false;
        for (;;) {
            if (p == end) {
                lastLine = true;
                break;
            }
            const char c = *p;
            if (c == ',') {
                if (fieldCount < 4)
                    fields[fieldCount] = std::string_view(fieldStart, static_cast<std::size_t>(p - fieldStart));
                ++fieldCount;
                fieldStart = ++p;
            } else if (c == '\r' && p + 1 != end && p[1] == '\n') {
                break;
            } else {
                ++p;
            }
        }
        if (fieldCount < 4)
            fields[fieldCount] = std::string_view(fieldStart, static_cast<std::size_t>(p - fieldStart));
        ++fieldCount;  // the piece after the last comma is a field too
        if (fieldCount >= 3) {
            table.appendRow(fields[0], fields[1], fields[2], fields[3]);
            ++appended;
        }
        if (lastLine)
            break;
        p += 2;  // CR LF
    }
    guard.commit();
    return appended;
}

}  // namespace vormelin
