#include "geodesy/PlaneConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "geodesy/CollectionRows.h"
#include "table/CellText.h"

namespace vormelin {

void ConversionReport::noteRow(std::int64_t row, const ConvertedRow& converted)
{
    const CollectionRowValues& values = converted.values;
    ++rowsConverted;
    if (values.withoutNumber)
        withoutNumber.add(row);
    if (values.outOfRange)
        outOfRange.add(row);
    if (values.elevationOutOfRange)
        elevationOutOfRange.add(row);
    if (values.beyondReach)
        beyondReach.add(row);
    if (converted.withoutResult)
        withoutResult.add(row);
    if (converted.beyondZone) {
        farFromMeridian.add(row);
        if (!farthest || std::fabs(converted.beyondZone->offsetDegrees) > std::fabs(farthest->offsetDegrees)) {
            farthest = converted.beyondZone;
            farthestRow = row;
        }
    }
    if (converted.beyondFitArea) {
        beyondFitArea.add(row);
        if (*converted.beyondFitArea > farthestBeyondFitMetres) {
            farthestBeyondFitMetres = *converted.beyondFitArea;
            farthestBeyondFitRow = row;
        }
    }
}

void ConversionReport::append(const ConversionReport& later)
{
    rowsConverted += later.rowsConverted;
    withoutNumber.add(later.withoutNumber);
    outOfRange.add(later.outOfRange);
    elevationOutOfRange.add(later.elevationOutOfRange);
    beyondReach.add(later.beyondReach);
    withoutResult.add(later.withoutResult);
    farFromMeridian.add(later.farFromMeridian);
    if (later.farthest && (!farthest || std::fabs(later.farthest->offsetDegrees) > std::fabs(farthest->offsetDegrees))) {
        farthest = later.farthest;
        farthestRow = later.farthestRow;
    }
    beyondFitArea.add(later.beyondFitArea);
    if (later.farthestBeyondFitMetres > farthestBeyondFitMetres) {
        farthestBeyondFitMetres = later.farthestBeyondFitMetres;
        farthestBeyondFitRow = later.farthestBeyondFitRow;
    }
}

Result<ConvertedRow, ProjectionError> convertCollectionRow(PlaneProjection& projection, std::string_view latitude,
                                                            std::string_view longitude, std::string_view altitude,
                                                            std::optional<double> heightOffset)
{
    ConvertedRow row;
    CollectionRowValues& values = row.values;
    values = readCollectionRow(latitude, longitude, altitude);
    // No file gets an elevation of no terrain, nor "inf" from an offset.
    if (!(std::fabs(values.altitude) <= kElevationLimit)) {
        values.elevationOutOfRange = true;
        values.altitude = 0;
    }
    bool usable = !values.withoutNumber && !values.outOfRange;
    if (usable && !projection.reaches(values.position)) {
        values.beyondReach = true;
        usable = false;
    }
    auto plane = projectWithinLimit(projection, values.position, values.altitude);
    if (!plane && usable)
        return fail(std::move(plane).error());
    row.plane = plane && !values.beyondReach ? *plane : PlanePoint{};
    double height = values.altitude;
    if (projection.transformsHeight() && plane && usable && !values.elevationOutOfRange) {
        auto transformed = projection.height(values.position, *plane, values.altitude);
        if (!transformed)
            return fail(std::move(transformed).error());
        height = *transformed;
        row.beyondFitArea = projection.beyondFitArea(*plane);
    }
    row.elevation = heightOffset ? height + *heightOffset : height;
    if (!(std::fabs(row.elevation) <= kElevationLimit)) {
        values.elevationOutOfRange = true;
        row.elevation = 0;
    }
    // A row already named for a value without number, or beyond reach, is
    // not named again.
    row.withoutResult = !plane && !values.withoutNumber && !values.beyondReach;
    if (usable)
        row.beyondZone = farFromMeridian(projection, values.position);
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

namespace {

struct BlockResult {
    ConversionReport report;
    std::optional<ConversionFailure> failure;
};

// Converts collection rows [firstRow, firstRow + rowCount) into rows of
// their own, numbered from firstNumber, noting the rows taken as 0.
void convertRows(const PointTable& collection, int firstRow, int rowCount, std::int64_t firstNumber,
                 PlaneProjection& projection, std::optional<double> heightOffset, PointTable& rows,
                 BlockResult& result)
{
    // A plane row is about 40 bytes of text: "4941,3320151.288,38528945.951,50.000".
    rows.reserve(rowCount, static_cast<std::size_t>(rowCount) * 40);
    PlaneRowText text;
    for (int i = firstRow; i < firstRow + rowCount; ++i) {
        const Result<ConvertedRow, ProjectionError> row = convertCollectionRow(
            projection, collection.cellView(i, 1), collection.cellView(i, 2), collection.cellView(i, 3), heightOffset);
        if (!row) {
            result.failure = ConversionFailure{i + 1, std::string(collection.cellView(i, 1)),
                                               std::string(collection.cellView(i, 2)), row.error().message};
            return;
        }
        result.report.noteRow(std::int64_t{i} + 1, *row);  // the collection's row, as its table shows it
        text.write(firstNumber + (i - firstRow), row->plane, row->elevation);
        rows.appendRow(text.number(), text.northing(), text.easting(), text.elevation());
    }
}

}  // namespace

std::string ConversionFailure::message() const
{
    return "row " + wholeNumberText(row) + " (latitude " + latitude + ", longitude " + longitude + "): " + reason;
}

Result<ConversionReport, ConversionFailure> convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                                                PlaneProjection& projection,
                                                                std::optional<double> heightOffset, unsigned threads)
{
    // Rows are converted a block at a time into tables of their own that
    // then join the plane table, so the rows in flight stay few however large
    // the collection; with several threads each converts a block with a
    // projection of its own. A failed row leaves the plane table as it was.
    constexpr int kBlockRows = 1 << 15;
    ConversionReport report;
    const int n = collectionTable.rowCount();
    PointTable::Batch batch(planeTable);
    PointTable::AppendGuard guard(planeTable);
    planeTable.reserve(n, static_cast<std::size_t>(n) * 40);

    const unsigned workers = std::max(1u, std::min(threads, partsFor(static_cast<std::size_t>(n), threads, kBlockRows)));
    std::vector<std::unique_ptr<PlaneProjection>> clones;
    for (unsigned k = 1; k < workers; ++k)
        clones.push_back(projection.clone());
    const auto projectionOf = [&](unsigned k) -> PlaneProjection& { return k == 0 ? projection : *clones[k - 1]; };

    std::vector<PointTable> blocks(workers);
    std::vector<BlockResult> results(workers);
    for (int next = 0; next < n;) {
        const int roundStart = next;
        const unsigned used = partsFor(static_cast<std::size_t>(n - next), workers, kBlockRows);
        const int roundRows = static_cast<int>(std::min<long long>(n - next, static_cast<long long>(used) * kBlockRows));
        const auto blockStart = [&](unsigned k) {
            return roundStart + static_cast<int>(static_cast<long long>(roundRows) * k / used);
        };
        const std::int64_t firstNumber = std::int64_t{planeTable.rowCount()} + 1;
        runParts(used, [&](unsigned k) {
            results[k] = BlockResult{};
            convertRows(collectionTable, blockStart(k), blockStart(k + 1) - blockStart(k),
                        firstNumber + (blockStart(k) - roundStart), projectionOf(k), heightOffset, blocks[k],
                        results[k]);
        });
        for (unsigned k = 0; k < used; ++k) {
            if (results[k].failure)
                return fail(std::move(*results[k].failure));
        }
        for (unsigned k = 0; k < used; ++k) {
            planeTable.appendRows(std::move(blocks[k]));
            report.append(results[k].report);
        }
        next = roundStart + roundRows;
    }
    guard.commit();
    return report;
}

ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone, unsigned threads)
{
    SeriesProjection series(zone);
    // The series maps every finite position, so this cannot fail.
    auto report = convertToPlaneTable(collectionTable, planeTable, series, std::nullopt, threads);
    return report ? *report : ConversionReport{};
}

namespace {

std::string farthestRowWarning(const ConversionReport& report)
{
    const std::int64_t others = report.farFromMeridian.count - 1;
    return farFromMeridianWarning(*report.farthest, "row " + wholeNumberText(report.farthestRow))
        + (others > 0 ? " (" + wholeNumberText(others) + (others == 1 ? " other row lies" : " other rows lie")
                            + " beyond the half-width too)"
                      : std::string());
}

}  // namespace

std::string farFromMeridianWarning(const PlaneProjection& projection, const PointTable& collection)
{
    ConversionReport report;
    for (int r = 0; r < collection.rowCount(); ++r) {
        ConvertedRow row;
        row.values = readCollectionRow(collection.cellView(r, 1), collection.cellView(r, 2), collection.cellView(r, 3));
        if (!row.values.withoutNumber && !row.values.outOfRange && projection.reaches(row.values.position))
            row.beyondZone = farFromMeridian(projection, row.values.position);
        report.noteRow(std::int64_t{r} + 1, row);
    }
    return report.farthest ? farthestRowWarning(report) : std::string();
}

std::vector<std::string> conversionWarnings(const ConversionReport& report)
{
    std::vector<std::string> warnings;
    if (!report.withoutNumber.empty())
        warnings.push_back(describeConvertedRowsWithoutNumber(report.withoutNumber));
    if (!report.outOfRange.empty())
        warnings.push_back(describeConvertedRowsOutOfRange(report.outOfRange));
    if (!report.elevationOutOfRange.empty())
        warnings.push_back(describeConvertedRowsElevationOutOfRange(report.elevationOutOfRange));
    if (!report.beyondReach.empty())
        warnings.push_back(describeConvertedRowsBeyondReach(report.beyondReach));
    if (!report.withoutResult.empty())
        warnings.push_back(describeConvertedRowsWithoutResult(report.withoutResult));
    if (report.farthest)
        warnings.push_back(farthestRowWarning(report));
    if (!report.beyondFitArea.empty()) {
        const std::int64_t others = report.beyondFitArea.count - 1;
        const double metres = report.farthestBeyondFitMetres;
        const std::string distance = metres < 1000 ? realText(std::round(metres)) + " m"
                                                   : realText(std::round(metres / 100) / 10) + " km";
        warnings.push_back("row " + wholeNumberText(report.farthestBeyondFitRow) + " lies " + distance
                           + " beyond the benchmarks the height fit was made from (the circle about their centroid "
                             "through the farthest of them), where the fit extrapolates and nothing checks it"
                           + (others > 0 ? " (" + wholeNumberText(others) + (others == 1 ? " other row lies" : " other rows lie")
                                               + " beyond them too)"
                                         : std::string())
                           + "; add benchmarks around the whole area");
    }
    return warnings;
}

}  // namespace vormelin
