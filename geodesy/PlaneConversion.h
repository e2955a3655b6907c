// The conversion of a collection table into a plane table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "table/PointTable.h"
#include "table/RowList.h"

namespace vormelin {

// Collection rows whose values could not be used keep their place (their
// plane row is there, so the numbering does not shift), the value is taken
// as 0 (see CollectionRows.h), and every caller warns about them.
struct ConversionReport {
    int rowsConverted = 0;
    RowList withoutNumber;  // latitude, longitude or altitude held no number
    RowList outOfRange;     // latitude or longitude outside its range
};

// Appends one plane row per collection row, after the rows already in
// planeTable, numbered on from them: point number, northing, easting (zone
// prefixed), elevation, each plane value with three decimals. Column 0 of the
// collection is never read. With a zone, every row is projected in that zone
// instead of its own.
//
// Batch work may spread the projection over threads (the rows come out the
// same, in the same order); the desktop program converts on its one thread.
ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone = std::nullopt, unsigned threads = 1);

// One warning per kind of row that was taken as 0, in a fixed order: none
// when every row was a real point.
std::vector<std::string> conversionWarnings(const ConversionReport& report);

}  // namespace vormelin
