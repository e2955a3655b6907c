// Small helpers for building and reading tables in tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "table/PointTable.h"

namespace vormelin::testing {

using Row = std::array<std::string, 4>;

inline void appendRows(PointTable& table, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        const int r = table.appendRow();
        for (int column = 0; column < 4; ++column)
            table.setCellText(r, column, row[column]);
    }
}

inline std::vector<Row> rowsOf(const PointTable& table)
{
    std::vector<Row> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back({table.cellText(r, 0), table.cellText(r, 1), table.cellText(r, 2), table.cellText(r, 3)});
    return rows;
}

}  // namespace vormelin::testing
