#include "geodesy/PlaneConversion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "geodesy/GaussKruger.h"
#include "table/CellText.h"
#include "base/Parallel.h"

namespace vormelin {

CollectionPoint readCollectionPoint(std::string_view latitude, std::string_view longitude,
                                    std::string_view altitude) noexcept
{
    const ParsedNumber b = parseNumber(latitude);
    const ParsedNumber l = parseNumber(longitude);
    CollectionPoint row;
    row.point = GeodeticPoint{b.value, l.value};
    row.altitude = parseNumber(altitude).value;
    row.hasNumbers = b.hadNumber && l.hadNumber;
    return row;
}

void PlaneRowText::write(std::int64_t number, PlanePoint plane, double elevation) noexcept
{
    numberEnd_ = static_cast<std::size_t>(std::to_chars(buffer_, buffer_ + kNorthing, number).ptr - buffer_);
    northingEnd_ = static_cast<std::size_t>(writePlaneText(buffer_ + kNorthing, plane.northing) - (buffer_ + kNorthing));
    eastingEnd_ = static_cast<std::size_t>(writePlaneText(buffer_ + kEasting, plane.easting) - (buffer_ + kEasting));
    elevationEnd_
        = static_cast<std::size_t>(writePlaneText(buffer_ + kElevation, elevation) - (buffer_ + kElevation));
}

void ConversionReport::noteRow(std::int64_t row, const CollectionPoint& point)
{
    ++rowsConverted;
    if (!point.hasNumbers) {
        if (rowsWithoutNumber < kListedRows)
            firstRowsWithoutNumber.push_back(row);
        ++rowsWithoutNumber;
    }
}

void ConversionReport::append(const ConversionReport& later)
{
    rowsConverted += later.rowsConverted;
    for (const std::int64_t row : later.firstRowsWithoutNumber)
        if (static_cast<int>(firstRowsWithoutNumber.size()) < kListedRows)
            firstRowsWithoutNumber.push_back(row);
    rowsWithoutNumber += later.rowsWithoutNumber;
}

namespace {

// Converts collection rows [firstRow, firstRow + rowCount) into rows of
// their own, numbered from firstNumber, with the report of those rows.
void convertRows(const PointTable& collection, int firstRow, int rowCount, std::int64_t firstNumber,
                 const PlaneProjection& projection, PointTable& rows, ConversionReport& report,
                 std::vector<CollectionPoint>& points, std::vector<GeodeticPoint>& geodetic,
                 std::vector<PlanePoint>& planes)
{
    points.clear();
    geodetic.clear();
    for (int i = firstRow; i < firstRow + rowCount; ++i) {
        points.push_back(readCollectionPoint(collection.cellView(i, 1), collection.cellView(i, 2),
                                             collection.cellView(i, 3)));
        geodetic.push_back(points.back().point);
    }
    planes.resize(geodetic.size());
    projection.project(geodetic, planes);

    // A plane row is about 40 bytes of text: "4941,3320151.288,38528945.951,50.000".
    rows.reserve(rowCount, static_cast<std::size_t>(rowCount) * 40);
    PlaneRowText text;
    for (int k = 0; k < rowCount; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        report.noteRow(std::int64_t{firstRow} + k + 1, points[at]);  // the collection's row, as its table shows it
        text.write(firstNumber + k, planes[at], points[at].altitude);
        rows.appendRow(text.number(), text.northing(), text.easting(), text.elevation());
    }
}

}  // namespace

ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone, unsigned threads)
{
    return convertToPlaneTable(collectionTable, planeTable, GaussKruger3Projection(zone), threads);
}

ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     const PlaneProjection& projection, unsigned threads)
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
    std::vector<ConversionReport> reports(workers);
    std::vector<std::vector<CollectionPoint>> points(workers);
    std::vector<std::vector<GeodeticPoint>> geodetic(workers);
    std::vector<std::vector<PlanePoint>> planes(workers);
    for (int next = 0; next < n;) {
        const int roundStart = next;
        const unsigned used = partsFor(static_cast<std::size_t>(n - next), workers, kBlockRows);
        const int roundRows = static_cast<int>(std::min<long long>(n - next, static_cast<long long>(used) * kBlockRows));
        const auto blockStart = [&](unsigned k) {
            return roundStart + static_cast<int>(static_cast<long long>(roundRows) * k / used);
        };
        const std::int64_t firstNumber = std::int64_t{planeTable.rowCount()} + 1;
        runParts(used, [&](unsigned k) {
            reports[k] = ConversionReport();
            convertRows(collectionTable, blockStart(k), blockStart(k + 1) - blockStart(k),
                        firstNumber + (blockStart(k) - roundStart), projection, blocks[k], reports[k], points[k],
                        geodetic[k], planes[k]);
        });
        for (unsigned k = 0; k < used; ++k) {
            planeTable.appendRows(std::move(blocks[k]));
            report.append(reports[k]);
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
    for (const std::int64_t row : report.firstRowsWithoutNumber)
        rows += (rows.empty() ? "" : ", ") + wholeNumberText(row);
    if (report.rowsWithoutNumber > static_cast<std::int64_t>(report.firstRowsWithoutNumber.size()))
        rows += ", ...";
    return wholeNumberText(report.rowsWithoutNumber) + (one ? " row has" : " rows have")
        + " no number in the latitude or longitude (" + (one ? "row " : "rows ") + rows
        + "); " + (one ? "it was" : "they were") + " projected as 0, so " + (one ? "its" : "their")
        + " plane coordinates are not real points.";
}

}  // namespace vormelin
