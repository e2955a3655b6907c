#include "geodesy/PlaneConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geodesy/CollectionRows.h"
#include "geodesy/GaussKruger.h"
#include "table/CellText.h"
#include "base/Parallel.h"

namespace vormelin {

namespace {

struct BlockRows {
    RowList withoutNumber;
    RowList outOfRange;
};

// Converts collection rows [firstRow, firstRow + rowCount) into rows of
// their own, numbered from firstNumber, noting the rows taken as 0.
void convertRows(const PointTable& collection, int firstRow, int rowCount, std::int64_t firstNumber,
                 std::optional<int> zone, PointTable& rows, BlockRows& noted)
{
    // A plane row is about 40 bytes of text: "4941,3320151.288,38528945.951,50.000".
    rows.reserve(rowCount, static_cast<std::size_t>(rowCount) * 40);
    std::string northing, easting, elevation;
    for (int i = firstRow; i < firstRow + rowCount; ++i) {
        CollectionRowValues values =
            readCollectionRow(collection.cellView(i, 1), collection.cellView(i, 2), collection.cellView(i, 3));
        PlanePoint plane = zone ? projectGaussKruger3InZone(values.position, *zone) : projectGaussKruger3(values.position);
        // Within the ranges the series is finite; a file never gets "nan".
        if (!std::isfinite(plane.northing) || !std::isfinite(plane.easting)) {
            values.outOfRange = true;
            plane = PlanePoint{};
        }
        if (values.withoutNumber)
            noted.withoutNumber.add(i + 1);
        if (values.outOfRange)
            noted.outOfRange.add(i + 1);
        northing.clear();
        appendPlaneText(northing, plane.northing);
        easting.clear();
        appendPlaneText(easting, plane.easting);
        elevation.clear();
        appendPlaneText(elevation, values.altitude);
        rows.appendRow(wholeNumberText(firstNumber + (i - firstRow)), northing, easting, elevation);
    }
}

}  // namespace

ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone, unsigned threads)
{
    // Rows are converted a block at a time into tables of their own that
    // then join the plane table, so the rows in flight stay few however large
    // the collection; with several threads each converts a block.
    constexpr int kBlockRows = 1 << 15;
    ConversionReport report;
    const int n = collectionTable.rowCount();
    PointTable::Batch batch(planeTable);
    planeTable.reserve(n, static_cast<std::size_t>(n) * 40);

    const unsigned workers = std::max(1u, threads);
    std::vector<PointTable> blocks(workers);
    std::vector<BlockRows> noted(workers);
    for (int next = 0; next < n;) {
        const int roundStart = next;
        const unsigned used = partsFor(static_cast<std::size_t>(n - next), workers, kBlockRows);
        const int roundRows = static_cast<int>(std::min<long long>(n - next, static_cast<long long>(used) * kBlockRows));
        const auto blockStart = [&](unsigned k) {
            return roundStart + static_cast<int>(static_cast<long long>(roundRows) * k / used);
        };
        const std::int64_t firstNumber = std::int64_t{planeTable.rowCount()} + 1;
        runParts(used, [&](unsigned k) {
            noted[k] = BlockRows{};
            convertRows(collectionTable, blockStart(k), blockStart(k + 1) - blockStart(k),
                        firstNumber + (blockStart(k) - roundStart), zone, blocks[k], noted[k]);
        });
        for (unsigned k = 0; k < used; ++k) {
            report.rowsConverted += blocks[k].rowCount();
            planeTable.appendRows(std::move(blocks[k]));
            report.withoutNumber.add(noted[k].withoutNumber);
            report.outOfRange.add(noted[k].outOfRange);
        }
        next = roundStart + roundRows;
    }
    return report;
}

std::vector<std::string> conversionWarnings(const ConversionReport& report)
{
    std::vector<std::string> warnings;
    if (!report.withoutNumber.empty())
        warnings.push_back(describeConvertedRowsWithoutNumber(report.withoutNumber));
    if (!report.outOfRange.empty())
        warnings.push_back(describeConvertedRowsOutOfRange(report.outOfRange));
    return warnings;
}

}  // namespace vormelin
