#include "files/SurveyExport.h"

#include <array>

#include "files/JoinRows.h"

namespace vormelin {

std::string buildCassText(const PointTable& planeTable, unsigned threads)
{
    return joinRows(
        planeTable,
        [&](int r) {
            return std::array<std::string_view, 8>{planeTable.cellView(r, 0), ",,", planeTable.cellView(r, 2), ",",
                                                   planeTable.cellView(r, 1), ",", planeTable.cellView(r, 3), "\r\n"};
        },
        threads);
}

std::string buildMapGisText(const PointTable& planeTable, unsigned threads)
{
    return joinRows(
        planeTable,
        [&](int r) {
            return std::array<std::string_view, 6>{planeTable.cellView(r, 2), ",", planeTable.cellView(r, 1), ",",
                                                   planeTable.cellView(r, 3), "\r\n"};
        },
        threads);
}

}  // namespace vormelin
