// A collection row read as the numbers the conversion projects, and the
// warnings that name rows whose cells give none.
//
// Cells are kept as the file or the sampling wrote them; only their reading
// as numbers is judged here. A text with no number (a header line's
// "纬度", an empty altitude), a latitude outside -90 … 90, a longitude
// outside -180 … 180 or a value that is not finite counts as 0, and every
// caller names such rows, so no invented point passes unnoticed and no
// "nan" or "inf" ever reaches a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geodesy/GaussKruger.h"
#include "table/PointTable.h"
#include "table/RowList.h"

namespace vormelin {

struct CollectionRowValues {
    GeodeticPoint position;  // a value that could not be used is 0
    double altitude = 0;
    bool withoutNumber = false;  // the latitude, longitude or altitude held no number
    bool outOfRange = false;     // a number outside its range, or not finite
};

CollectionRowValues readCollectionRow(std::string_view latitude, std::string_view longitude,
                                      std::string_view altitude) noexcept;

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
// "1 row has a latitude outside -90 to 90 or a longitude outside -180 to 180
// degrees (row 4); ..."
std::string describeConvertedRowsOutOfRange(const RowList& rows);

}  // namespace vormelin
