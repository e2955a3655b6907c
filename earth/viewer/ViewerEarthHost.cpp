#include "earth/viewer/ViewerEarthHost.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <stdexcept>

#include "earth/world/WorldTerrain.h"
#include "table/CellText.h"

namespace vormelin::earth {
namespace {

using comserver::HostAnswerError;
using comserver::HostAnswers;
using comserver::HostTerrain;
using comserver::HostView;

HostView hostView(const dem::ViewFrame& view) noexcept
{
    return {view.latitude, view.longitude, view.width};
}

}  // namespace

ViewerEarthHost::ViewerEarthHost(ViewerState& state, Worker::HandBack onWindowThread)
    : state_(state), onWindowThread_(std::move(onWindowThread))
{
    shownChanged();
}

HostTerrain ViewerEarthHost::terrainOf() const
{
    const auto* world = dynamic_cast<const world::WorldSource*>(state_.source().get());
    return {state_.sourcePath(), world != nullptr};
}

void ViewerEarthHost::shownChanged()
{
    const HostView view = hostView(state_.view());
    HostTerrain terrain = terrainOf();
    const std::lock_guard lock(mutex_);
    view_ = view;
    terrain_ = std::move(terrain);
}

HostView ViewerEarthHost::viewNow()
{
    const std::lock_guard lock(mutex_);
    return view_;
}

HostTerrain ViewerEarthHost::terrainNow()
{
    const std::lock_guard lock(mutex_);
    return terrain_;
}

void ViewerEarthHost::askView(std::function<void(HostView)> deliver)
{
    onWindowThread_([this, deliver = std::move(deliver)] {
        state_.afterOpening([this, deliver] { deliver(hostView(state_.view())); });
    });
}

void ViewerEarthHost::askTerrain(std::function<void(HostTerrain)> deliver)
{
    onWindowThread_([this, deliver = std::move(deliver)] {
        state_.afterOpening([this, deliver] { deliver(terrainOf()); });
    });
}

void ViewerEarthHost::askPoints(std::vector<ViewPosition> positions, std::function<void(HostAnswers)> deliver)
{
    // What the window's thread and the query thread hand over.
    struct Pending {
        std::mutex mutex;
        std::condition_variable changed;
        bool taken = false;
        std::optional<HostAnswers> answers;
    };
    auto pending = std::make_shared<Pending>();
    onWindowThread_([this, pending, positions] {
        {
            const std::lock_guard lock(pending->mutex);
            pending->taken = true;
        }
        pending->changed.notify_all();
        ViewerState* state = &state_;
        state_.answerPositions(positions, [state, pending, positions](const dem::ViewFrame& view,
                                                                       PositionAnswers answered) {
            // The points are drawn whether or not the caller still waits.
            std::vector<QueriedPoint> points;
            for (std::size_t k = 0; k < answered.answers.size(); ++k)
                points.push_back({positions[k].x, positions[k].y, answered.answers[k].sample.hasTerrain()});
            if (answered.noSource || !answered.readFailure.empty())
                points.push_back({positions[answered.answers.size()].x, positions[answered.answers.size()].y, false});
            state->recordQueries(points);
            HostAnswers answers = answersOf(positions, view, answered, state->openFailure());
            {
                const std::lock_guard lock(pending->mutex);
                pending->answers = std::move(answers);
            }
            pending->changed.notify_all();
        });
    });
    std::unique_lock lock(pending->mutex);
    pending->changed.wait_for(lock, std::chrono::milliseconds(comserver::kHostDataWaitMilliseconds),
                              [&] { return pending->answers.has_value(); });
    if (pending->answers) {
        HostAnswers answers = std::move(*pending->answers);
        lock.unlock();
        deliver(std::move(answers));
    } else if (pending->taken) {
        lock.unlock();
        HostAnswers late;
        late.failedIndex = 0;
        late.error = HostAnswerError::timeout;
        late.message = "Vormelin Earth waited " + std::to_string(comserver::kHostDataWaitMilliseconds / 1000)
            + " s for the terrain data of this query without getting it all: the network is slow or down, or the "
              "data is large; what arrived is kept, so asking again goes further";
        deliver(std::move(late));
    }
    // Not taken: the window's thread hangs, and the server says so.
}

void ViewerEarthHost::setView(HostView view, std::function<void(std::string error)> deliver)
{
    onWindowThread_([this, view, deliver = std::move(deliver)] {
        try {
            state_.setView({view.latitude, view.longitude, view.width});
        } catch (const std::invalid_argument& error) {
            deliver(error.what());
            return;
        }
        shownChanged();
        deliver({});
    });
}

void ViewerEarthHost::openDem(std::string path, std::function<void(std::string error)> deliver)
{
    onWindowThread_([this, path = std::move(path), deliver = std::move(deliver)] {
        state_.openDem(path, false, [this, deliver](OpenEnd end, const std::string& message) {
            shownChanged();
            deliver(end == OpenEnd::opened ? std::string() : message.empty() ? std::string("not opened") : message);
        });
    });
}

HostAnswers ViewerEarthHost::answersOf(const std::vector<ViewPosition>& positions, const dem::ViewFrame& view,
                                       const PositionAnswers& answered, const std::string& openFailure)
{
    HostAnswers out;
    const auto failure = [&](HostAnswerError error, std::size_t index, std::string message) {
        out.error = error;
        out.failedIndex = static_cast<int>(index);
        out.message = std::move(message);
        for (std::size_t k = 0; k < index; ++k)
            out.points.push_back({answered.answers[k].position.latitude, answered.answers[k].position.longitude,
                                  answered.answers[k].sample.altitude});
    };
    if (answered.noSource) {
        const GeodeticPoint at = dem::viewPosition(view, positions.front().x, positions.front().y);
        std::string message = "no terrain at latitude " + realText(at.latitude) + ", longitude "
            + realText(at.longitude) + ": Vormelin Earth has no DEM open";
        if (!openFailure.empty())
            message += " (" + openFailure + ")";
        failure(HostAnswerError::noTerrain, 0, std::move(message));
        return out;
    }
    const std::size_t count = answered.answers.size();
    if (!answered.readFailure.empty()) {
        failure(HostAnswerError::readFailed, count, answered.readFailure);
        return out;
    }
    if (count < positions.size() || (count > 0 && !answered.answers.back().sample.hasTerrain())) {
        const PositionAnswer& last = answered.answers.back();
        failure(HostAnswerError::noTerrain, count - 1,
                dem::noTerrainMessage(last.position, last.sample.kind, answered.describedAs));
        return out;
    }
    for (const PositionAnswer& answer : answered.answers)
        out.points.push_back({answer.position.latitude, answer.position.longitude, answer.sample.altitude});
    return out;
}

}  // namespace vormelin::earth
