#include "earth/win32/ViewerHost.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "earth/viewer/QueryReply.h"
#include "earth/world/WorldTerrain.h"

namespace vormelin::earth::win32 {
namespace {

comserver::HostView hostView(const dem::ViewFrame& view)
{
    return {view.latitude, view.longitude, view.width};
}

comserver::HostTerrain hostTerrain(const ViewerState& state)
{
    if (!state.source())
        return {};
    const bool world = dynamic_cast<const world::WorldSource*>(state.source().get()) != nullptr;
    return {state.sourcePath(), world, state.sourceHeights()};
}

comserver::HostAnswerError hostError(QueryReply::Error error)
{
    switch (error) {
    case QueryReply::Error::none: return comserver::HostAnswerError::none;
    case QueryReply::Error::noTerrain: return comserver::HostAnswerError::noTerrain;
    case QueryReply::Error::readFailed: return comserver::HostAnswerError::readFailed;
    }
    return comserver::HostAnswerError::readFailed;
}

}  // namespace

ViewerHost::ViewerHost(ViewerState& state, RunOnWindowThread run) : state_(state), run_(std::move(run))
{
    remember();
}

void ViewerHost::remember()
{
    const std::lock_guard lock(shownMutex_);
    shownView_ = hostView(state_.view());
    shownTerrain_ = hostTerrain(state_);
}

void ViewerHost::askView(std::function<void(comserver::HostView)> deliver)
{
    run_([this, deliver = std::move(deliver)] {
        state_.afterOpening([this, deliver] { deliver(hostView(state_.view())); });
    });
}

void ViewerHost::askTerrain(std::function<void(comserver::HostTerrain)> deliver)
{
    run_([this, deliver = std::move(deliver)] {
        state_.afterOpening([this, deliver] { deliver(hostTerrain(state_)); });
    });
}

comserver::HostView ViewerHost::viewNow()
{
    const std::lock_guard lock(shownMutex_);
    return shownView_;
}

comserver::HostTerrain ViewerHost::terrainNow()
{
    const std::lock_guard lock(shownMutex_);
    return shownTerrain_;
}

void ViewerHost::askPoints(std::vector<ViewPosition> positions, std::function<void(comserver::HostAnswers)> deliver)
{
    // What the window's thread and the query thread hand over to the
    // server's thread, which waits here for the data at most
    // kHostDataWaitMilliseconds: a query the window's thread took answers
    // then that its data is still on the way (and the client asks again),
    // one it did not take is not answered (its window hangs, and the server
    // says so).
    struct Pending {
        std::mutex mutex;
        std::condition_variable changed;
        bool taken = false;
        std::optional<comserver::HostAnswers> answers;
    };
    auto pending = std::make_shared<Pending>();
    run_([this, pending, positions = std::move(positions)]() mutable {
        {
            const std::lock_guard lock(pending->mutex);
            pending->taken = true;
        }
        ViewerState* state = &state_;
        std::vector<ViewPosition> asked = positions;
        state_.answerPositions(std::move(positions), [state, asked = std::move(asked), pending](
                                                         const dem::ViewFrame& view, PositionAnswers answers) {
            // The points are drawn whether or not the client still waits.
            state->recordQueries(queriedPointsOf(asked, answers));
            QueryReply reply = queryReplyOf(asked, view, answers, state->openFailure());
            comserver::HostAnswers host;
            host.points = std::move(reply.points);
            host.failedIndex = reply.failedIndex;
            host.error = hostError(reply.error);
            host.message = std::move(reply.message);
            {
                const std::lock_guard lock(pending->mutex);
                pending->answers = std::move(host);
            }
            pending->changed.notify_all();
        });
    });
    std::unique_lock lock(pending->mutex);
    pending->changed.wait_for(lock, std::chrono::milliseconds(comserver::kHostDataWaitMilliseconds),
                              [&] { return pending->answers.has_value(); });
    if (pending->answers) {
        comserver::HostAnswers answers = std::move(*pending->answers);
        lock.unlock();
        deliver(std::move(answers));
        return;
    }
    if (!pending->taken)
        return;
    lock.unlock();
    comserver::HostAnswers late;
    late.failedIndex = 0;
    late.error = comserver::HostAnswerError::timeout;
    late.message = "Vormelin Earth waited " + std::to_string(comserver::kHostDataWaitMilliseconds / 1000)
        + " s for the terrain data of this query without getting it all: the network is slow or down, or the data "
          "is large; what arrived is kept, so asking again goes further";
    deliver(std::move(late));
}

void ViewerHost::setView(comserver::HostView view, std::function<void(std::string error)> deliver)
{
    run_([this, view, deliver = std::move(deliver)] {
        try {
            state_.setView({view.latitude, view.longitude, view.width});
            deliver({});
        } catch (const std::invalid_argument& error) {
            deliver(error.what());
        }
    });
}

void ViewerHost::openDem(std::string path, std::function<void(std::string error)> deliver)
{
    run_([this, path = std::move(path), deliver = std::move(deliver)] {
        state_.openDem(path, false, [deliver](OpenEnd end, const std::string& message) {
            deliver(end == OpenEnd::opened ? std::string() : message);
        });
    });
}

}  // namespace vormelin::earth::win32
