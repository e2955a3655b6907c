// The conversion of a collection table into a plane table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "table/PointTable.h"

namespace vormelin {

struct ConversionReport {
    static constexpr int kListedRows = 10;

    int rowsConverted = 0;
    // Collection rows whose latitude or longitude held no number: they were
    // converted as 0 (their plane row is there, so numbering does not shift)
    // and every caller warns about them.
    int rowsWithoutNumber = 0;
    std::vector<int> firstRowsWithoutNumber;  // 1-based rows, at most kListedRows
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
// A row whose position the projection cannot map fails the run, which then
// appends nothing; a row without a number is projected as 0 like above, and
// if the system has no answer there either its plane values are 0.
Result<ConversionReport, ConversionFailure> convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                                                PlaneProjection& projection,
                                                                std::optional<double> heightOffset, unsigned threads = 1);

// "3 rows have no number in the latitude or longitude (rows 4, 9, 12); they
// were projected as 0, ..." Empty when there is nothing to warn about.
std::string describeRowsWithoutNumber(const ConversionReport& report);

}  // namespace vormelin
