// The running viewer as the COM server sees it (comserver::EarthHost): each
// call is taken to the window's thread, where ViewerState lives, and
// answered from there, the terrain read on the state's query thread as the
// bus's queries are on Linux. The server bounds every wait; this only
// answers, once, when it can.
#pragma once

#include <functional>
#include <mutex>

#include "earth/comserver/EarthHost.h"
#include "earth/viewer/ViewerState.h"

namespace vormelin::earth::win32 {

class ViewerHost final : public comserver::EarthHost {
public:
    using RunOnWindowThread = std::function<void(std::function<void()>)>;
    // state lives on the window's thread, which run reaches from any other.
    ViewerHost(ViewerState& state, RunOnWindowThread run);

    void askView(std::function<void(comserver::HostView)> deliver) override;
    void askTerrain(std::function<void(comserver::HostTerrain)> deliver) override;
    comserver::HostView viewNow() override;
    comserver::HostTerrain terrainNow() override;
    void askPoints(std::vector<ViewPosition> positions, std::function<void(comserver::HostAnswers)> deliver) override;
    void setView(comserver::HostView view, std::function<void(std::string error)> deliver) override;
    void openDem(std::string path, std::function<void(std::string error)> deliver) override;

    // On the window's thread, when the view or the terrain changed.
    void shownChanged() { remember(); }

private:
    // What viewNow and terrainNow answer off the window's thread: the
    // window's thread keeps it, after every change.
    void remember();

    ViewerState& state_;
    RunOnWindowThread run_;
    std::mutex shownMutex_;
    comserver::HostView shownView_;
    comserver::HostTerrain shownTerrain_;
};

}  // namespace vormelin::earth::win32
