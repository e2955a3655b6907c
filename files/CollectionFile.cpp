#include "files/CollectionFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include "files/JoinRows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vormelin {

std::string buildCollectionText(const PointTable& table, unsigned threads)
{
    return joinRows(
        table,
        [&](int r) {
            return std::array<std::string_view, 8>{table.cellView(r, 0), ",", table.cellView(r, 1), ",",
                                                   table.cellView(r, 2), ",", table.cellView(r, 3), "\r\n"};
        },
        threads);
}

namespace {

// The first ',' or CR at or after p, or end. Fields are short, so the scan
// looks at 16 bytes at a time where the processor can.
const char* nextCommaOrCr(const char* p, const char* end) noexcept
{
#ifdef __SSE2__
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, cr))));
        if (hits != 0)
            return p + std::countr_zero(hits);
        p += 16;
    }
#endif
    while (p != end && *p != ',' && *p != '\r')
        ++p;
    return p;
}

// Parses content line by line into table; returns the rows appended.
int parseInto(PointTable& table, std::string_view content)
{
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
            p = nextCommaOrCr(p, end);
            if (p == end) {
                lastLine = true;
                break;
            }
            if (*p == ',') {
                if (fieldCount < 4)
                    fields[fieldCount] = std::string_view(fieldStart, static_cast<std::size_t>(p - fieldStart));
                ++fieldCount;
                fieldStart = ++p;
            } else if (p + 1 != end && p[1] == '\n') {
                break;  // CR LF ends the line
            } else {
                ++p;  // a lone CR is part of the field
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
