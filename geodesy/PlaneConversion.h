// The conversion of a collection table into a plane table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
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

struct ConversionFailure {
    int row = 0;  // 1-based row of the collection
    std::string latitude, longitude;  // its cells
    std::string reason;

    // "row 12 (latitude 30.1, longitude 114.3): ..."
    std::string message() const;
};

// The same through any plane projection (each worker thread projects with a
// clone of it), with an offset added to every elevation when one is given.
// A row whose position the projection cannot map (or maps to no finite
// coordinates) fails the run, which then appends nothing; a row whose values
// were taken as 0 is projected as such, and if the system has no answer
// there either its plane values are 0.
Result<ConversionReport, ConversionFailure> convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                                                PlaneProjection& projection,
                                                                std::optional<double> heightOffset, unsigned threads = 1);

// One warning per kind of row that was taken as 0, in a fixed order: none
// when every row was a real point.
std::vector<std::string> conversionWarnings(const ConversionReport& report);

}  // namespace vormelin
