// Rows picked out of a table for a message: how many there are, and the
// first few of their 1-based numbers, so that a warning about a million rows
// stays one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vormelin {

struct RowList {
    static constexpr std::size_t kListed = 10;

    std::int64_t count = 0;
    std::vector<std::int64_t> first;  // ascending, at most kListed

    bool empty() const noexcept { return count == 0; }

    // Rows are added in ascending order.
    void add(std::int64_t rowNumber)
    {
        if (first.size() < kListed)
            first.push_back(rowNumber);
        ++count;
    }

    // The rows of a later part of the same table.
    void add(const RowList& later)
    {
        for (const std::int64_t row : later.first) {
            if (first.size() == kListed)
                break;
            first.push_back(row);
        }
        count += later.count;
    }
};

// "row 4", "rows 4, 9, 12", and "rows 4, 9, 12, ..." when more were found
// than are listed.
std::string rowNumbersText(const RowList& rows);

}  // namespace vormelin
