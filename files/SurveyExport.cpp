#include "files/SurveyExport.h"

#include "files/JoinRows.h"
#include "files/PointLines.h"

namespace vormelin {

std::string buildCassText(const PointTable& planeTable, unsigned threads)
{
    return joinRows(planeTable, [&](int r) { return cassLine(rowCells(planeTable, r)); }, threads);
}

std::string buildMapGisText(const PointTable& planeTable, unsigned threads)
{
    return joinRows(planeTable, [&](int r) { return mapGisLine(rowCells(planeTable, r)); }, threads);
}

}  // namespace vormelin
