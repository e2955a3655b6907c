// The lines of the point files, each made of the four texts of a row: the
// one place that knows which cells a file takes, in which order, between
// which separators. The table exports (whole texts of a PointTable) and the
// streams (blocks of rows that never form a table) both lay their lines out
// here, so the two write the same bytes by construction.
//
// A row's cells come in the tables' column order: point number, then the
// plane table's northing X, easting Y and elevation (or the collection
// table's latitude, longitude and altitude). CASS and MapGIS put easting
// before northing.
#pragma once

#include <array>
#include <string_view>

#include "table/PointTable.h"

namespace vormelin {

// The four cells of one row, in column order.
struct RowCells {
    std::string_view number, first, second, third;
};

inline RowCells rowCells(const PointTable& table, int row) noexcept
{
    return {table.cellView(row, 0), table.cellView(row, 1), table.cellView(row, 2), table.cellView(row, 3)};
}

// The collection text file and the plane table: "number,first,second,third".
inline std::array<std::string_view, 8> tableLine(const RowCells& row) noexcept
{
    return {row.number, ",", row.first, ",", row.second, ",", row.third, "\r\n"};
}

// CASS: "number,,Y,X,H", the point code field always empty.
inline std::array<std::string_view, 8> cassLine(const RowCells& row) noexcept
{
    return {row.number, ",,", row.second, ",", row.first, ",", row.third, "\r\n"};
}

// MapGIS: "Y,X,H", no point number.
inline std::array<std::string_view, 6> mapGisLine(const RowCells& row) noexcept
{
    return {row.second, ",", row.first, ",", row.third, "\r\n"};
}

}  // namespace vormelin
