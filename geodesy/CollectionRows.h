// A collection row read as the numbers the conversion projects, and the
// warnings that name rows whose cells give none.
//
// Cells are kept as the file or the sampling wrote them; only their reading
// as numbers is judged here. A text with no number (a header line's
// "纬度", an empty altitude, a number no double holds) counts as 0. A
// latitude outside -90 … 90 or a longitude outside -360 … 360 is kept as it
// stands: the series is defined for any longitude (a DEM stored in 0 … 360
// gives longitudes east of 180), so such a row is projected as given and
// only named. Every caller names such rows, so no invented point passes
// unnoticed, and a plane point that is not finite is written as 0 (see
// PlaneConversion.h), so no "nan" or "inf" ever reaches a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geodesy/GaussKruger.h"
#include "table/PointTable.h"
#include "table/RowList.h"

namespace vormelin {

// The earth's surface lies between 11 km below the sea and 9 km above it;
// an altitude or elevation beyond 100 km, ten times that, is no terrain.
inline constexpr double kElevationLimit = 100000;

// Why a sampled altitude is no terrain: beyond kElevationLimit (a DEM's
// NoData value that the DEM does not declare, such as -3.4e38, reads as an
// altitude); empty for one within.
std::string altitudeBeyondTheEarth(double altitude);

struct CollectionRowValues {
    GeodeticPoint position;  // a value that held no number is 0
    double altitude = 0;
    bool withoutNumber = false;  // the latitude, longitude or altitude held no number
    bool outOfRange = false;     // a latitude beyond ±90° or a longitude beyond ±360°, kept as it stands
    // Found by the conversion (PlaneConversion.h), which then takes the value
    // as 0 too:
    bool elevationOutOfRange = false;  // the altitude, or it with the height offset, beyond kElevationLimit
    bool beyondReach = false;          // a position the system's one zone or meridian does not reach
};

CollectionRowValues readCollectionRow(std::string_view latitude, std::string_view longitude,
                                      std::string_view altitude) noexcept;

// Whether a row's latitude, longitude or altitude holds no number: what a
// load warns about.
bool holdsNoNumber(std::string_view latitude, std::string_view longitude, std::string_view altitude) noexcept;

// Adds to rows the rows of table from firstRow on whose latitude, longitude
// or altitude holds no number, numbered from firstRowNumber (the number of
// firstRow as the user counts rows, from 1).
void noteRowsWithoutNumber(const PointTable& table, int firstRow, std::int64_t firstRowNumber, RowList& rows);

// The warnings. "" when rows is empty.
// After a load: "2 rows have no number in the latitude, longitude or
// altitude (rows 1, 5); they are kept as the file has them, and a conversion
// takes those values as 0."
std::string describeLoadedRowsWithoutNumber(const RowList& rows);
// After a conversion: "...; those values were taken as 0, so their plane
// rows are not real points."
std::string describeConvertedRowsWithoutNumber(const RowList& rows);
// "1 row has a latitude outside -90 to 90 or a longitude outside -360 to 360
// degrees (row 4); it was projected as it stands, ..."
std::string describeConvertedRowsOutOfRange(const RowList& rows);
// "1 row has no finite plane coordinates in this system (row 4); ..."
std::string describeConvertedRowsWithoutResult(const RowList& rows);
// "1 row has an altitude, or an elevation with the height offset, outside
// -100000 to 100000 metres (row 4); ..."
std::string describeConvertedRowsElevationOutOfRange(const RowList& rows);
// "2 rows lie too far from the central meridian every point is projected
// in, ... (rows 4, 9); ..."
std::string describeConvertedRowsBeyondReach(const RowList& rows);
// "the point name K1 of row 9 is an earlier row's too (2 rows repeat a
// name: rows 9, 12); ..."
std::string describeRepeatedNames(const RowList& rows, std::string_view firstName);

}  // namespace vormelin
