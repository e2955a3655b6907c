#include "earth/viewer/QueryReply.h"

#include "table/CellText.h"

namespace vormelin::earth {

QueryReply queryReplyOf(const std::vector<ViewPosition>& positions, const dem::ViewFrame& view,
                        const PositionAnswers& result, const std::string& openFailure)
{
    QueryReply reply;
    const auto failure = [&](QueryReply::Error error, std::size_t index, std::string message) {
        reply.error = error;
        reply.failedIndex = static_cast<int>(index);
        reply.message = std::move(message);
        for (std::size_t k = 0; k < index && k < result.answers.size(); ++k)
            reply.points.push_back({result.answers[k].position.latitude, result.answers[k].position.longitude,
                                    result.answers[k].sample.altitude});
    };
    if (positions.empty())
        return reply;
    if (result.noSource) {
        const GeodeticPoint at = dem::viewPosition(view, positions.front().x, positions.front().y);
        std::string message = "no terrain at latitude " + realText(at.latitude) + ", longitude "
            + realText(at.longitude) + ": vormelin-earth has no DEM open";
        if (!openFailure.empty())
            message += " (" + openFailure + ")";
        failure(QueryReply::Error::noTerrain, 0, std::move(message));
        return reply;
    }
    const std::size_t answered = result.answers.size();
    if (!result.readFailure.empty()) {
        failure(QueryReply::Error::readFailed, answered, result.readFailure);
        return reply;
    }
    if (answered == 0 || answered < positions.size() || !result.answers.back().sample.hasTerrain()) {
        if (answered == 0) {
            failure(QueryReply::Error::readFailed, 0, "vormelin-earth gave no answer for this position");
            return reply;
        }
        const PositionAnswer& last = result.answers.back();
        failure(QueryReply::Error::noTerrain, answered - 1,
                dem::noTerrainMessage(last.position, last.sample.kind, result.describedAs));
        return reply;
    }
    for (const PositionAnswer& answer : result.answers)
        reply.points.push_back({answer.position.latitude, answer.position.longitude, answer.sample.altitude});
    return reply;
}

std::vector<QueriedPoint> queriedPointsOf(const std::vector<ViewPosition>& positions, const PositionAnswers& result)
{
    std::vector<QueriedPoint> points;
    for (std::size_t k = 0; k < result.answers.size() && k < positions.size(); ++k)
        points.push_back({positions[k].x, positions[k].y, result.answers[k].sample.hasTerrain()});
    if ((result.noSource || !result.readFailure.empty()) && result.answers.size() < positions.size())
        points.push_back({positions[result.answers.size()].x, positions[result.answers.size()].y, false});
    return points;
}

}  // namespace vormelin::earth
