#include "geodesy/PlaneConversion.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "geodesy/GaussKruger.h"
#include "table/CellText.h"

namespace vormelin {

namespace {

// The converted texts of a block of collection rows: northing, easting and
// elevation of each row back to back in text, their ends in ends.
struct ConvertedBlock {
    int firstRow = 0;
    int rowCount = 0;
    std::string text;
    std::vector<std::uint32_t> ends;  // 3 per row
    std::vector<int> rowsWithoutNumber;  // 1-based collection rows
};

void convertBlock(const PointTable& collection, std::optional<int> zone, ConvertedBlock& block)
{
    block.text.clear();
    block.ends.clear();
    block.rowsWithoutNumber.clear();
    block.text.reserve(static_cast<std::size_t>(block.rowCount) * 36);
    block.ends.reserve(static_cast<std::size_t>(block.rowCount) * 3);
    for (int i = block.firstRow; i < block.firstRow + block.rowCount; ++i) {
        const ParsedNumber latitude = parseNumber(collection.cellView(i, 1));
        const ParsedNumber longitude = parseNumber(collection.cellView(i, 2));
        if (!latitude.hadNumber || !longitude.hadNumber)
            block.rowsWithoutNumber.push_back(i + 1);
        const GeodeticPoint point{latitude.value, longitude.value};
        const PlanePoint plane = zone ? projectGaussKruger3InZone(point, *zone) : projectGaussKruger3(point);
        appendPlaneText(block.text, plane.northing);
        block.ends.push_back(static_cast<std::uint32_t>(block.text.size()));
        appendPlaneText(block.text, plane.easting);
        block.ends.push_back(static_cast<std::uint32_t>(block.text.size()));
        appendPlaneText(block.text, parseNumber(collection.cellView(i, 3)).value);
        block.ends.push_back(static_cast<std::uint32_t>(block.text.size()));
    }
}

// Appends a converted block to the plane table, numbering on from its rows.
void appendBlock(const ConvertedBlock& block, PointTable& planeTable, ConversionReport& report)
{
    std::size_t start = 0;
    for (int k = 0; k < block.rowCount; ++k) {
        const auto piece = [&](int which) {
            const std::size_t end = block.ends[static_cast<std::size_t>(k) * 3 + which];
            const std::string_view text(block.text.data() + start, end - start);
            start = end;
            return text;
        };
        const std::string_view northing = piece(0);
        const std::string_view easting = piece(1);
        const std::string_view elevation = piece(2);
        const std::string number = wholeNumberText(std::int64_t{planeTable.rowCount()} + 1);
        planeTable.appendRow(number, northing, easting, elevation);
        ++report.rowsConverted;
    }
    for (const int row : block.rowsWithoutNumber) {
        if (report.rowsWithoutNumber < ConversionReport::kListedRows)
            report.firstRowsWithoutNumber.push_back(row);
        ++report.rowsWithoutNumber;
    }
}

}  // namespace

ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone, unsigned threads)
{
    // Rows are converted a block at a time, so the texts in flight stay small
    // however large the table; with several threads each takes a block.
    constexpr int kBlockRows = 1 << 15;
    ConversionReport report;
    const int n = collectionTable.rowCount();
    PointTable::Batch batch(planeTable);
    // A plane row is about 40 bytes of text: "4941,3320151.288,38528945.951,50.000".
    planeTable.reserve(n, static_cast<std::size_t>(n) * 40);

    const unsigned workers = std::max(1u, threads);
    std::vector<ConvertedBlock> blocks(workers);
    for (int next = 0; next < n;) {
        unsigned used = 0;
        for (; used < workers && next < n; ++used) {
            blocks[used].firstRow = next;
            blocks[used].rowCount = std::min(kBlockRows, n - next);
            next += blocks[used].rowCount;
        }
        if (used == 1) {
            convertBlock(collectionTable, zone, blocks[0]);
        } else {
            std::vector<std::exception_ptr> errors(used);
            std::vector<std::thread> running;
            running.reserve(used);
            for (unsigned w = 0; w < used; ++w)
                running.emplace_back([&, w] {
                    try {
                        convertBlock(collectionTable, zone, blocks[w]);
                    } catch (...) {
                        errors[w] = std::current_exception();
                    }
                });
            for (std::thread& thread : running)
                thread.join();
            for (const std::exception_ptr& error : errors)
                if (error)
                    std::rethrow_exception(error);
        }
        for (unsigned w = 0; w < used; ++w)
            appendBlock(blocks[w], planeTable, report);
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
