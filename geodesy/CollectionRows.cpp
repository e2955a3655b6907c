#include "geodesy/CollectionRows.h"

#include <cmath>

#include "table/CellText.h"

namespace vormelin {

namespace {

// One value: its number where it has a usable one, else 0 and why not.
double usable(std::string_view text, double limit, CollectionRowValues& row) noexcept
{
    const ParsedNumber number = parseNumber(text);
    if (!number.hadNumber) {
        row.withoutNumber = true;
        return 0;
    }
    if (!std::isfinite(number.value) || std::fabs(number.value) > limit) {
        row.outOfRange = true;
        return 0;
    }
    return number.value;
}

std::string rowsHave(const RowList& rows)
{
    return wholeNumberText(rows.count) + (rows.count == 1 ? " row has" : " rows have");
}

}  // namespace

CollectionRowValues readCollectionRow(std::string_view latitude, std::string_view longitude,
                                      std::string_view altitude) noexcept
{
    CollectionRowValues row;
    row.position.latitude = usable(latitude, 90, row);
    row.position.longitude = usable(longitude, 180, row);
    row.altitude = usable(altitude, HUGE_VAL, row);
    return row;
}

void noteRowsWithoutNumber(const PointTable& table, int firstRow, std::int64_t firstRowNumber, RowList& rows)
{
    const int n = table.rowCount();
    for (int r = firstRow; r < n; ++r) {
        if (!parseNumber(table.cellView(r, 1)).hadNumber || !parseNumber(table.cellView(r, 2)).hadNumber
            || !parseNumber(table.cellView(r, 3)).hadNumber)
            rows.add(firstRowNumber + (r - firstRow));
    }
}

std::string describeLoadedRowsWithoutNumber(const RowList& rows)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return rowsHave(rows) + " no number in the latitude, longitude or altitude (" + rowNumbersText(rows) + "); "
        + (one ? "it is" : "they are") + " kept as the file has " + (one ? "it" : "them")
        + ", and a conversion takes those values as 0.";
}

std::string describeConvertedRowsWithoutNumber(const RowList& rows)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return rowsHave(rows) + " no number in the latitude, longitude or altitude (" + rowNumbersText(rows)
        + "); those values were taken as 0, so " + (one ? "its plane row is not a real point."
                                                        : "their plane rows are not real points.");
}

std::string describeConvertedRowsOutOfRange(const RowList& rows)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return rowsHave(rows) + " a latitude outside -90 to 90 or a longitude outside -180 to 180 degrees ("
        + rowNumbersText(rows) + "); " + (one ? "that value was" : "those values were") + " taken as 0, so "
        + (one ? "its plane row is not a real point." : "their plane rows are not real points.");
}

}  // namespace vormelin
