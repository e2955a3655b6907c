#include "geodesy/PlaneConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "geodesy/GaussKruger.h"
#include "table/CellText.h"

namespace vormelin {

void ConversionReport::noteRow(std::int64_t row, const CollectionRowValues& values)
{
    ++rowsConverted;
    if (values.withoutNumber)
        withoutNumber.add(row);
    if (values.outOfRange)
        outOfRange.add(row);
}

void ConversionReport::append(const ConversionReport& later)
{
    rowsConverted += later.rowsConverted;
    withoutNumber.add(later.withoutNumber);
    outOfRange.add(later.outOfRange);
}

PlanePoint usablePlane(PlanePoint plane, CollectionRowValues& values) noexcept
{
    if (std::isfinite(plane.northing) && std::isfinite(plane.easting))
        return plane;
    values.outOfRange = true;
    return PlanePoint{};
}

void PlaneRowText::write(std::int64_t number, PlanePoint plane, double elevation) noexcept
{
    numberEnd_ = static_cast<std::size_t>(std::to_chars(buffer_, buffer_ + kNorthing, number).ptr - buffer_);
    northingEnd_ = static_cast<std::size_t>(writePlaneText(buffer_ + kNorthing, plane.northing) - (buffer_ + kNorthing));
    eastingEnd_ = static_cast<std::size_t>(writePlaneText(buffer_ + kEasting, plane.easting) - (buffer_ + kEasting));
    elevationEnd_
        = static_cast<std::size_t>(writePlaneText(buffer_ + kElevation, elevation) - (buffer_ + kElevation));
}

namespace {

// What one block of rows needs, kept from block to block.
struct BlockWork {
    PointTable rows;
    ConversionReport report;
    std::vector<CollectionRowValues> values;
    std::vector<GeodeticPoint> points;
    std::vector<PlanePoint> planes;
};

// Converts collection rows [firstRow, firstRow + rowCount) into rows of
// their own, numbered from firstNumber, with the report of those rows.
void convertRows(const PointTable& collection, int firstRow, int rowCount, std::int64_t firstNumber,
                 const PlaneProjection& projection, BlockWork& work)
{
    work.values.clear();
    work.points.clear();
    for (int i = firstRow; i < firstRow + rowCount; ++i) {
        work.values.push_back(
            readCollectionRow(collection.cellView(i, 1), collection.cellView(i, 2), collection.cellView(i, 3)));
        work.points.push_back(work.values.back().position);
    }
    work.planes.resize(work.points.size());
    projection.project(work.points, work.planes);

    // A plane row is about 40 bytes of text: "4941,3320151.288,38528945.951,50.000".
    work.rows.reserve(rowCount, static_cast<std::size_t>(rowCount) * 40);
    PlaneRowText text;
    for (int k = 0; k < rowCount; ++k) {
        CollectionRowValues& values = work.values[static_cast<std::size_t>(k)];
        const PlanePoint plane = usablePlane(work.planes[static_cast<std::size_t>(k)], values);
        work.report.noteRow(std::int64_t{firstRow} + k + 1, values);  // the collection's row, as its table shows it
        text.write(firstNumber + k, plane, values.altitude);
        work.rows.appendRow(text.number(), text.northing(), text.easting(), text.elevation());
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
    std::vector<BlockWork> blocks(workers);
    for (int next = 0; next < n;) {
        const int roundStart = next;
        const unsigned used = partsFor(static_cast<std::size_t>(n - next), workers, kBlockRows);
        const int roundRows = static_cast<int>(std::min<long long>(n - next, static_cast<long long>(used) * kBlockRows));
        const auto blockStart = [&](unsigned k) {
            return roundStart + static_cast<int>(static_cast<long long>(roundRows) * k / used);
        };
        const std::int64_t firstNumber = std::int64_t{planeTable.rowCount()} + 1;
        runParts(used, [&](unsigned k) {
            blocks[k].report = ConversionReport();
            convertRows(collectionTable, blockStart(k), blockStart(k + 1) - blockStart(k),
                        firstNumber + (blockStart(k) - roundStart), projection, blocks[k]);
        });
        for (unsigned k = 0; k < used; ++k) {
            planeTable.appendRows(std::move(blocks[k].rows));
            report.append(blocks[k].report);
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
