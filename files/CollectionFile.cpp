#include "files/CollectionFile.h"

#include <cstring>

#include "files/JoinText.h"

namespace vormelin {

std::string buildCollectionText(const PointTable& table)
{
    const int n = table.rowCount();
    std::string text;
    for (int r = 0; r < n; ++r)
        appendJoinedText(text, {table.cellView(r, 0), ",", table.cellView(r, 1), ",", table.cellView(r, 2), ",",
                                table.cellView(r, 3), "\r\n"});
    return text;
}

namespace {

// The position of the next CR LF at or after from, or npos.
std::size_t findLineEnd(std::string_view text, std::size_t from) noexcept
{
    while (from < text.size()) {
        const void* cr = std::memchr(text.data() + from, '\r', text.size() - from);
        if (!cr)
            return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
        if (at + 1 < text.size() && text[at + 1] == '\n')
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

}  // namespace

int appendCollectionText(PointTable& table, std::string_view content)
{
    // The batch outlives the guard, so a view hears of a load that was undone
    // only as the rows that remain.
    PointTable::Batch batch(table);
    PointTable::AppendGuard guard(table);
    int appended = 0;
    std::size_t lineStart = 0;
    while (lineStart <= content.size()) {
        std::size_t lineEnd = findLineEnd(content, lineStart);
        const bool last = lineEnd == std::string_view::npos;
        if (last)
            lineEnd = content.size();
        const std::string_view line = content.substr(lineStart, lineEnd - lineStart);

        // The first four fields, and whether there are at least three.
        std::string_view fields[4];
        int fieldCount = 0;
        std::size_t fieldStart = 0;
        while (fieldCount < 4) {
            const std::size_t comma = line.find(',', fieldStart);
            if (comma == std::string_view::npos) {
                fields[fieldCount++] = line.substr(fieldStart);
                break;
            }
            fields[fieldCount++] = line.substr(fieldStart, comma - fieldStart);
            fieldStart = comma + 1;
        }
        if (fieldCount >= 3) {
            const int r = table.appendRow();
            for (int column = 0; column < fieldCount; ++column)
                table.setCellText(r, column, fields[column]);
            ++appended;
        }
        if (last)
            break;
        lineStart = lineEnd + 2;
    }
    guard.commit();
    return appended;
}

}  // namespace vormelin
