#include "geodesy/PlaneConversion.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "geodesy/GaussKruger.h"
#include "table/CellText.h"
#include "base/Parallel.h"

namespace vormelin {

namespace {

// Converts collection rows [firstRow, firstRow + rowCount) into rows of
// their own, numbered from firstNumber, noting rows without a number.
void convertRows(const PointTable& collection, int firstRow, int rowCount, std::int64_t firstNumber,
                 std::optional<int> zone, PointTable& rows, std::vector<int>& rowsWithoutNumber)
{
    // A plane row is about 40 bytes of text: "4941,3320151.288,38528945.951,50.000".
    rows.reserve(rowCount, static_cast<std::size_t>(rowCount) * 40);
    std::string northing, easting, elevation;
    for (int i = firstRow; i < firstRow + rowCount; ++i) {
        const ParsedNumber latitude = parseNumber(collection.cellView(i, 1));
        const ParsedNumber longitude = parseNumber(collection.cellView(i, 2));
        if (!latitude.hadNumber || !longitude.hadNumber)
            rowsWithoutNumber.push_back(i + 1);
        const GeodeticPoint point{latitude.value, longitude.value};
        const PlanePoint plane = zone ? projectGaussKruger3InZone(point, *zone) : projectGaussKruger3(point);
        northing.clear();
        appendPlaneText(northing, plane.northing);
        easting.clear();
        appendPlaneText(easting, plane.easting);
        elevation.clear();
        appendPlaneText(elevation, parseNumber(collection.cellView(i, 3)).value);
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
    std::vector<std::vector<int>> withoutNumber(workers);
    for (int next = 0; next < n;) {
        const int roundStart = next;
        const unsigned used = partsFor(static_cast<std::size_t>(n - next), workers, kBlockRows);
        const int roundRows = static_cast<int>(std::min<long long>(n - next, static_cast<long long>(used) * kBlockRows));
        const auto blockStart = [&](unsigned k) {
            return roundStart + static_cast<int>(static_cast<long long>(roundRows) * k / used);
        };
        const std::int64_t firstNumber = std::int64_t{planeTable.rowCount()} + 1;
        runParts(used, [&](unsigned k) {
            withoutNumber[k].clear();
            convertRows(collectionTable, blockStart(k), blockStart(k + 1) - blockStart(k),
                        firstNumber + (blockStart(k) - roundStart), zone, blocks[k], withoutNumber[k]);
        });
        for (unsigned k = 0; k < used; ++k) {
            report.rowsConverted += blocks[k].rowCount();
            planeTable.appendRows(std::move(blocks[k]));
            for (const int row : withoutNumber[k]) {
                if (report.rowsWithoutNumber < ConversionReport::kListedRows)
                    report.firstRowsWithoutNumber.push_back(row);
                ++report.rowsWithoutNumber;
            }
        }
        next = roundStart + roundRows;
    }
    return report;
}

std::string describeRowsWithoutNumber(const ConversionReport& report)
{
    if (report.rowsWithoutNumber == 0)
        return {};
    const bool one = report.rowsWithoutNumber == 1;
    std::string rows;
    for (const int row : report.firstRowsWithoutNumber)
        rows += (rows.empty() ? "" : ", ") + wholeNumberText(row);
    if (report.rowsWithoutNumber > static_cast<int>(report.firstRowsWithoutNumber.size()))
        rows += ", ...";
    return wholeNumberText(report.rowsWithoutNumber) + (one ? " row has" : " rows have")
        + " no number in the latitude or longitude (" + (one ? "row " : "rows ") + rows
        + "); " + (one ? "it was" : "they were") + " projected as 0, so " + (one ? "its" : "their")
        + " plane coordinates are not real points.";
}

}  // namespace vormelin
