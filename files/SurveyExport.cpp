#include "files/SurveyExport.h"

#include "files/CollectionFile.h"
#include "files/JoinText.h"

namespace vormelin {

std::string buildCassText(const PointTable& planeTable)
{
    const int n = planeTable.rowCount();
    std::string text;
    text.reserve(textBytes(planeTable, 6, {0, 1, 2, 3}));
    for (int r = 0; r < n; ++r)
        appendJoinedText(text, {planeTable.cellView(r, 0), ",,", planeTable.cellView(r, 2), ",",
                                planeTable.cellView(r, 1), ",", planeTable.cellView(r, 3), "\r\n"});
    return text;
}

std::string buildMapGisText(const PointTable& planeTable)
{
    const int n = planeTable.rowCount();
    std::string text;
    text.reserve(textBytes(planeTable, 4, {1, 2, 3}));
    for (int r = 0; r < n; ++r)
        appendJoinedText(text, {planeTable.cellView(r, 2), ",", planeTable.cellView(r, 1), ",",
                                planeTable.cellView(r, 3), "\r\n"});
    return text;
}

}  // namespace vormelin
