// The running viewer as the COM server's EarthHost (earth/comserver/EarthHost.h),
// over its toolkit-free ViewerState: what a window form hands the server,
// whatever its toolkit. The form gives it the way to run a functor on its
// window's thread (the HandBack of its ViewerState) and calls shownChanged
// on that thread whenever the view or the terrain shown changes.
//
// Queries are answered as the bus's service answers them: from the state's
// query thread, up to the first position without terrain, the positions
// drawn as the latest run's points, within the data wait
// (kHostDataWaitMilliseconds) or else as still reading. A window thread
// that does not take a request within that wait gets none answered (the
// server then says the viewer stopped answering).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "earth/comserver/EarthHost.h"
#include "earth/viewer/ViewerState.h"
#include "earth/viewer/Worker.h"

namespace vormelin::earth {

class ViewerEarthHost final : public comserver::EarthHost {
public:
    // On the window's thread; state must outlive the host, and the host the
    // server's registration.
    ViewerEarthHost(ViewerState& state, Worker::HandBack onWindowThread);

    // On the window's thread, after the view or the terrain changed.
    void shownChanged();

    void askView(std::function<void(comserver::HostView)> deliver) override;
    void askTerrain(std::function<void(comserver::HostTerrain)> deliver) override;
    comserver::HostView viewNow() override;
    comserver::HostTerrain terrainNow() override;
    void askPoints(std::vector<ViewPosition> positions, std::function<void(comserver::HostAnswers)> deliver) override;
    void setView(comserver::HostView view, std::function<void(std::string error)> deliver) override;
    void openDem(std::string path, std::function<void(std::string error)> deliver) override;

    // The answers to positions from what the state answered, as the bus's
    // service gives them; openFailure says why nothing is open, if that is
    // why there is no terrain.
    static comserver::HostAnswers answersOf(const std::vector<ViewPosition>& positions, const dem::ViewFrame& view,
                                            const PositionAnswers& answered, const std::string& openFailure);

private:
    comserver::HostTerrain terrainOf() const;

    ViewerState& state_;
    Worker::HandBack onWindowThread_;
    std::mutex mutex_;
    comserver::HostView view_;
    comserver::HostTerrain terrain_;
};

}  // namespace vormelin::earth
