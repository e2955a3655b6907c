#include "geodesy/CollectionRows.h"

#include <cmath>

#include "table/CellText.h"

namespace vormelin {

namespace {

// One value: its number where it has one, else 0. A number beyond limit is
// kept and noted. (parseNumber gives only finite numbers: a text whose
// value no double holds has none.)
double usable(std::string_view text, double limit, CollectionRowValues& row) noexcept
{
    const ParsedNumber number = parseNumber(text);
    if (!number.hadNumber || !std::isfinite(number.value)) {
        row.withoutNumber = true;
        return 0;
    }
    if (std::fabs(number.value) > limit)
        row.outOfRange = true;
    return number.value;
}

std::string rowsHave(const RowList& rows)
{
    return wholeNumberText(rows.count) + (rows.count == 1 ? " row has" : " rows have");
}

}  // namespace

std::string altitudeBeyondTheEarth(double altitude)
{
    if (std::fabs(altitude) <= kElevationLimit)
        return {};
    return "the altitude " + numberText(altitude) + " m lies beyond the earth's surface (-"
        + wholeNumberText(static_cast<std::int64_t>(kElevationLimit)) + " to "
        + wholeNumberText(static_cast<std::int64_t>(kElevationLimit))
        + " m): a DEM gives such a value where it holds NoData without declaring it; declare it (gdal_edit.py "
          "-a_nodata VALUE)";
}

CollectionRowValues readCollectionRow(std::string_view latitude, std::string_view longitude,
                                      std::string_view altitude) noexcept
{
    CollectionRowValues row;
    row.position.latitude = usable(latitude, 90, row);
    row.position.longitude = usable(longitude, 360, row);
    row.altitude = usable(altitude, HUGE_VAL, row);
    return row;
}

bool holdsNoNumber(std::string_view latitude, std::string_view longitude, std::string_view altitude) noexcept
{
    return !parseNumber(latitude).hadNumber || !parseNumber(longitude).hadNumber || !parseNumber(altitude).hadNumber;
}

void noteRowsWithoutNumber(const PointTable& table, int firstRow, std::int64_t firstRowNumber, RowList& rows)
{
    const int n = table.rowCount();
    for (int r = firstRow; r < n; ++r) {
        if (holdsNoNumber(table.cellView(r, 1), table.cellView(r, 2), table.cellView(r, 3)))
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

namespace {

// "...; that value was taken as 0, so its plane row is not a real point."
std::string takenAsZero(const RowList& rows)
{
    const bool one = rows.count == 1;
    return std::string(one ? "that value was" : "those values were") + " taken as 0, so "
        + (one ? "its plane row is not a real point." : "their plane rows are not real points.");
}

}  // namespace

std::string describeConvertedRowsOutOfRange(const RowList& rows)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return rowsHave(rows) + " a latitude outside -90 to 90 or a longitude outside -360 to 360 degrees ("
        + rowNumbersText(rows) + "); " + (one ? "it was" : "they were")
        + " projected as the values stand: check " + (one ? "it" : "them") + " in the collection text file.";
}

std::string describeConvertedRowsWithoutResult(const RowList& rows)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return rowsHave(rows) + " no finite plane coordinates in this system (" + rowNumbersText(rows) + "); "
        + (one ? "its plane values were" : "their plane values were") + " written as 0, so "
        + (one ? "its plane row is not a real point." : "their plane rows are not real points.");
}

std::string describeRepeatedNames(const RowList& rows, std::string_view firstName)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return "the point name \"" + std::string(firstName) + "\" of row " + wholeNumberText(rows.first.front())
        + " is an earlier row's too" + (one ? "" : " (" + wholeNumberText(rows.count) + " rows repeat a name: "
                                                        + rowNumbersText(rows) + ")")
        + "; the files keep the names as they are, so two points there have one name";
}

std::string describeConvertedRowsElevationOutOfRange(const RowList& rows)
{
    if (rows.empty())
        return {};
    return rowsHave(rows) + " an altitude, or an elevation with the height offset, outside -"
        + wholeNumberText(static_cast<std::int64_t>(kElevationLimit)) + " to "
        + wholeNumberText(static_cast<std::int64_t>(kElevationLimit)) + " metres (" + rowNumbersText(rows) + "); "
        + takenAsZero(rows);
}

std::string describeConvertedRowsBeyondReach(const RowList& rows)
{
    if (rows.empty())
        return {};
    const bool one = rows.count == 1;
    return wholeNumberText(rows.count) + (one ? " row lies" : " rows lie")
        + " too far from the central meridian every point is projected in, beyond the neighbouring zone on either "
          "side (" + rowNumbersText(rows) + "); " + (one ? "its plane coordinates were" : "their plane coordinates were")
        + " written as 0, so " + (one ? "its plane row is not a real point" : "their plane rows are not real points")
        + ": project such points in a zone near them, or each in its own.";
}

}  // namespace vormelin
