#include "geodesy/PlaneConversion.h"

#include <string>

#include "geodesy/GaussKruger.h"
#include "table/CellText.h"

namespace vormelin {

ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone)
{
    ConversionReport report;
    const int n = collectionTable.rowCount();
    PointTable::Batch batch(planeTable);
    std::string text;
    for (int i = 0; i < n; ++i) {
        const ParsedNumber latitude = parseNumber(collectionTable.cellView(i, 1));
        const ParsedNumber longitude = parseNumber(collectionTable.cellView(i, 2));
        if (!latitude.hadNumber || !longitude.hadNumber) {
            if (report.rowsWithoutNumber < ConversionReport::kListedRows)
                report.firstRowsWithoutNumber.push_back(i + 1);
            ++report.rowsWithoutNumber;
        }
        const GeodeticPoint point{latitude.value, longitude.value};
        const PlanePoint plane = zone ? projectGaussKruger3InZone(point, *zone) : projectGaussKruger3(point);

        const int r = planeTable.appendRow();
        planeTable.setCellText(r, 0, wholeNumberText(std::int64_t{r} + 1));
        text.clear();
        appendPlaneText(text, plane.easting);
        planeTable.setCellText(r, 2, text);
        text.clear();
        appendPlaneText(text, plane.northing);
        planeTable.setCellText(r, 1, text);
        text.clear();
        appendPlaneText(text, parseNumber(collectionTable.cellView(i, 3)).value);
        planeTable.setCellText(r, 3, text);
        ++report.rowsConverted;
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
