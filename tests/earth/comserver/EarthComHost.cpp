// A viewer without windows for the tests of the COM server's faults: the
// toolkit-free ViewerState on a DEM, the viewer's EarthHost (ViewerHost)
// registered as the running Vormelin Earth, and a message loop as the
// window's thread. Told to, it fails as a viewer can, at its Nth grid row
// asked for:
//
//     earth_com_host DEM --view LAT,LON,WIDTH [FAULT N [PATH]]
//
//     --exit-after N     the process ends (the viewer closed mid-run)
//     --freeze-after N   the window's thread hangs (a frozen viewer)
//     --pan-after N      the view moves by a tenth of its width
//     --open-after N P   the DEM at P is opened (other terrain)
//     --nan-at N         the row's first altitude answers NaN
//
// It ends when its thread gets WM_QUIT. Windows only.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "earth/comserver/EarthComServer.h"
#include "earth/viewer/ViewerState.h"
#include "earth/win32/ViewerHost.h"

namespace {

using namespace vormelin;
using namespace vormelin::earth;

constexpr UINT kRunFunctor = WM_APP + 1;
DWORD windowThread = 0;

void onWindowThread(std::function<void()> functor)
{
    PostThreadMessageW(windowThread, kRunFunctor, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(functor))));
}

class HostState final : public ViewerState {
public:
    using ViewerState::ViewerState;
    win32::ViewerHost* host = nullptr;

protected:
    void changed(Change) override
    {
        if (host)
            host->shownChanged();
    }
};

struct Fault {
    std::string kind;
    int row = 0;
    std::string path;
};

// The viewer's host, failing as told at the Nth request for positions.
class FaultyHost final : public comserver::EarthHost {
public:
    FaultyHost(comserver::EarthHost& host, ViewerState& state, Fault fault) : host_(host), state_(state), fault_(std::move(fault)) {}

    void askView(std::function<void(comserver::HostView)> deliver) override { host_.askView(std::move(deliver)); }
    void askTerrain(std::function<void(comserver::HostTerrain)> deliver) override { host_.askTerrain(std::move(deliver)); }
    comserver::HostView viewNow() override { return host_.viewNow(); }
    comserver::HostTerrain terrainNow() override { return host_.terrainNow(); }
    void setView(comserver::HostView view, std::function<void(std::string)> deliver) override
    {
        host_.setView(view, std::move(deliver));
    }
    void openDem(std::string path, std::function<void(std::string)> deliver) override
    {
        host_.openDem(std::move(path), std::move(deliver));
    }

    void askPoints(std::vector<ViewPosition> positions, std::function<void(comserver::HostAnswers)> deliver) override
    {
        if (++rows_ == fault_.row) {
            if (fault_.kind == "--exit-after")
                ExitProcess(3);
            if (fault_.kind == "--freeze-after")
                onWindowThread([] { Sleep(INFINITE); });
            if (fault_.kind == "--pan-after")
                onWindowThread([this] {
                    dem::ViewFrame moved = state_.view();
                    moved.longitude += moved.width / 10 / 70000;
                    state_.setView(moved);
                });
            if (fault_.kind == "--open-after")
                onWindowThread([this] { state_.openDem(fault_.path, true); });
            if (fault_.kind == "--nan-at") {
                host_.askPoints(std::move(positions), [deliver](comserver::HostAnswers answers) {
                    if (!answers.points.empty())
                        answers.points.front().altitude = std::numeric_limits<double>::quiet_NaN();
                    deliver(std::move(answers));
                });
                return;
            }
        }
        host_.askPoints(std::move(positions), std::move(deliver));
    }

private:
    comserver::EarthHost& host_;
    ViewerState& state_;
    Fault fault_;
    int rows_ = 0;
};

std::string utf8(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int k = 1; k < argc; ++k)
        arguments.push_back(utf8(argv[k]));
    if (arguments.size() < 3 || arguments[1] != "--view") {
        std::fprintf(stderr, "usage: earth_com_host DEM --view LAT,LON,WIDTH [FAULT N [PATH]]\n");
        return 2;
    }
    dem::ViewFrame view;
    if (std::sscanf(arguments[2].c_str(), "%lf,%lf,%lf", &view.latitude, &view.longitude, &view.width) != 3)
        return 2;
    Fault fault;
    if (arguments.size() >= 5) {
        fault.kind = arguments[3];
        fault.row = std::atoi(arguments[4].c_str());
        if (arguments.size() >= 6)
            fault.path = arguments[5];
    }

    windowThread = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, before anything posts to it

    HostState state(onWindowThread, world::WorldOptions{});
    win32::ViewerHost host(state, onWindowThread);
    state.host = &host;
    FaultyHost faulty(host, state, fault);
    std::unique_ptr<comserver::RunningServer> server;
    int status = 0;
    state.openDem(arguments[0], false, [&](OpenEnd end, const std::string& said) {
        if (end != OpenEnd::opened) {
            std::fprintf(stderr, "earth_com_host: %s\n", said.c_str());
            status = 1;
            PostQuitMessage(1);
            return;
        }
        state.setView(view);
        auto registered = comserver::registerRunning(faulty);
        if (!registered) {
            std::fprintf(stderr, "earth_com_host: %s failed: 0x%08lX\n", registered.error().what.c_str(),
                         static_cast<unsigned long>(registered.error().code));
            status = 1;
            PostQuitMessage(1);
            return;
        }
        server = std::move(*registered);
    });
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kRunFunctor && !message.hwnd) {
            std::unique_ptr<std::function<void()>> functor(reinterpret_cast<std::function<void()>*>(message.lParam));
            (*functor)();
            continue;
        }
        DispatchMessageW(&message);
    }
    if (server)
        server->revoke();
    state.shutDown();
    return status;
}
