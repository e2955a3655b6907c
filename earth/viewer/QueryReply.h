// The answer to a terrain query of the view, as the viewer's services give
// it (the D-Bus service on Linux, the COM server on Windows), worked out from
// what ViewerState answered: the points up to the first position without
// one, and why that one has none. Written once, so that a client hears the
// same on either.
#pragma once

#include <string>
#include <vector>

#include "earth/dem/ViewGeometry.h"
#include "earth/viewer/ViewerState.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::earth {

struct QueryReply {
    enum class Error {
        none,
        noTerrain,   // outside the data, touching NoData, or nothing open
        readFailed,  // the data could not be read
    };
    std::vector<TerrainPoint> points;  // the answers before failedIndex (all of them without a failure)
    int failedIndex = -1;
    Error error = Error::none;
    std::string message;  // why, naming the place (English, as the services' errors)
    bool failed() const noexcept { return failedIndex >= 0; }
};

// The reply to positions of view from what the state answered; openFailure
// says why nothing is open, if that is why there is no terrain.
QueryReply queryReplyOf(const std::vector<ViewPosition>& positions, const dem::ViewFrame& view,
                        const PositionAnswers& answers, const std::string& openFailure);

// The points a query asked, as the view draws them: those answered, and the
// one that failed.
std::vector<QueriedPoint> queriedPointsOf(const std::vector<ViewPosition>& positions, const PositionAnswers& answers);

}  // namespace vormelin::earth
