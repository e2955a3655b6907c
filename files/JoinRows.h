// joinRows: the lines of every row of a table, joined into one file text.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/Parallel.h"
#include "table/PointTable.h"

namespace vormelin {

// The whole text of a point file: for each row of the table, in order, the
// join of the pieces that linePieces(row) gives (a std::array of
// string_views). The size is counted first and the text allocated once;
// batch work may cut the rows into parts written by several threads, each
// into its own stretch of the text.
template <typename LinePieces>
std::string joinRows(const PointTable& table, LinePieces linePieces, unsigned threads = 1)
{
    const int n = table.rowCount();
    const unsigned parts = partsFor(static_cast<std::size_t>(n), threads, std::size_t{1} << 16);
    const auto firstRow = [&](unsigned k) { return static_cast<int>(static_cast<long long>(n) * k / parts); };

    std::vector<std::size_t> start(parts + 1, 0);
    runParts(parts, [&](unsigned k) {
        std::size_t bytes = 0;
        for (int r = firstRow(k); r < firstRow(k + 1); ++r)
            for (const std::string_view piece : linePieces(r))
                bytes += piece.size();
        start[k + 1] = bytes;
    });
    for (unsigned k = 0; k < parts; ++k)
        start[k + 1] += start[k];

    std::string text(start[parts], '\0');
    runParts(parts, [&](unsigned k) {
        char* out = text.data() + start[k];
        for (int r = firstRow(k); r < firstRow(k + 1); ++r)
            for (const std::string_view piece : linePieces(r)) {
                if (piece.empty())
                    continue;
                std::memcpy(out, piece.data(), piece.size());
                out += piece.size();
            }
    });
    return text;
}

}  // namespace vormelin
