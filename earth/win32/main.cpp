// vormelin-earth.exe: shows terrain as shaded relief (a DEM, or the world
// terrain of the Copernicus DEM) in native Win32 windows and answers
// terrain queries for the view as the COM server Vormelin.Earth. The same
// command line as the Linux viewer's (earth/viewer/ViewerCommandLine.h).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "earth/comserver/EarthComServer.h"
#include "earth/viewer/JobThread.h"
#include "earth/viewer/ViewerCommandLine.h"
#include "earth/viewer/ViewerState.h"
#include "earth/viewer/ViewerText.h"
#include "earth/win32/HandBack.h"
#include "earth/win32/Text.h"
#include "earth/win32/ViewerHost.h"
#include "earth/win32/ViewerWindow.h"
#include "earth/world/WorldBackend.h"

namespace {

using namespace vormelin::earth;
using namespace vormelin::earth::win32;
namespace comserver = vormelin::earth::comserver;

// Where the program's messages go: its standard error when it has one (run
// from a console or a script), else a message box.
void say(const std::string& message, bool boxWithoutConsole = true)
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const std::string line = "vormelin-earth: " + message + "\n";
    DWORD written = 0;
    if (error && error != INVALID_HANDLE_VALUE
        && WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
        return;
    if (boxWithoutConsole)
        MessageBoxW(nullptr, widen(message).c_str(), L"vormelin-earth", MB_OK | MB_ICONINFORMATION);
}

std::vector<std::string> arguments()
{
    int count = 0;
    wchar_t** given = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> all;
    for (int i = 1; i < count; ++i)
        all.push_back(narrow(given[i]));
    LocalFree(given);
    return all;
}

std::filesystem::path programFolder()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}

// The bundled sample DEM: in the installed data folder beside bin\, or in
// the source tree of a build.
std::string sampleDemPath()
{
    const std::filesystem::path name = "luxembourg-30s.tif";
    for (const std::filesystem::path& folder :
         {programFolder().parent_path() / "data", std::filesystem::path(widen(VORMELIN_SOURCE_DATA_DIR))}) {
        std::error_code failed;
        if (std::filesystem::is_regular_file(folder / name, failed))
            return narrow((folder / name).lexically_normal().wstring());
    }
    return {};
}

// /RegServer, /UnregServer, and a start by COM, which is refused: a client
// reaches the viewer that runs, and COM starts no second, hidden one.
int serverCommand(vormelin::earth::comserver::ServerCommand command)
{
    namespace comserver = vormelin::earth::comserver;
    vormelin::Result<void, comserver::ServerFailure> done;
    switch (command) {
    case comserver::ServerCommand::registerServer: {
        std::wstring self(32768, L'\0');
        self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        done = comserver::registerServer(std::filesystem::path(self));
        break;
    }
    case comserver::ServerCommand::unregisterServer:
        done = comserver::unregisterServer();
        break;
    case comserver::ServerCommand::startedByCom:
    case comserver::ServerCommand::none:
        say(texts::fill({"Vormelin Earth 不由 COM 启动：请自己启动 vormelin-earth，查询会找到正在运行的它",
                         "Vormelin Earth is not started by COM: start vormelin-earth yourself, and the queries "
                         "find the one that runs"},
                        {}),
            false);
        return 1;
    }
    if (done)
        return 0;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(done.error().code));
    say(done.error().kind == comserver::ServerFailure::Kind::accessDenied
            ? texts::fill({"无法写入 COM 注册（{0}，拒绝访问）：请以管理员身份运行",
                           "cannot write the COM registration ({0}, access denied): run it as an administrator"},
                          {done.error().what})
            : texts::fill({"无法写入 COM 注册（{0}：{1}）", "cannot write the COM registration ({0}: {1})"},
                          {done.error().what, code}));
    return 1;
}

// The viewer's state in its Win32 form: its changes go to the window.
class FormState final : public ViewerState {
public:
    using ViewerState::ViewerState;
    ViewerWindow* window = nullptr;
    ViewerHost* host = nullptr;

protected:
    void changed(Change what) override
    {
        if (host && (what == Change::view || what == Change::source))
            host->shownChanged();
        if (window)
            window->stateChanged(what);
    }
    void finishedOpening(bool opened, const std::string& message) override
    {
        if (window)
            window->openFinished(opened, message);
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int show)
{
    // English where Windows speaks English to the user, Chinese everywhere
    // else, as the desktop program.
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), locale, LOCALE_NAME_MAX_LENGTH, 0) > 0)
        texts::useLanguage(texts::languageOfLocale(narrow(locale)));

    const std::vector<std::string> given = arguments();
    if (given.size() == 1)
        if (const auto command = comserver::serverCommandOf(given.front()); command != comserver::ServerCommand::none)
            return serverCommand(command);
    const auto line = parseViewerCommandLine(given);
    if (!line) {
        say(line.error());
        return 2;
    }
    if (line->help) {
        say(viewerUsage());
        return 0;
    }
    if (line->version) {
        say(VORMELIN_VERSION);
        return 0;
    }
    const auto worldOptions = vormelin::world::worldOptionsFrom(line->worldArguments);
    if (!worldOptions) {
        say(worldOptions.error());
        return 2;
    }

    int status = 0;
    {
        HandBackWindow handBack;
        FormState state(handBack.handBack(), *worldOptions);
        ViewerWindow window(state);
        if (!window.handle()) {
            say("cannot create the viewer's window (CreateWindowExW failed)");
            return 1;
        }
        ViewerHost host(state, handBack.handBack());
        state.window = &window;
        state.host = &host;

        // What opens: the DEM given, else the world terrain. Either opens on
        // a thread of its own; queries that come meanwhile wait for it.
        if (line->view)
            state.setView(*line->view);
        const auto report = [&window](OpenEnd, const std::string& message) {
            if (!message.empty())
                say(message, false);
            window.showNote(message);
        };
        if (!line->dem.empty()) {
            state.openDem(line->dem, line->view.has_value(), report);
        } else {
            state.openWorld({}, [&window](OpenEnd end, const std::string& message) {
                if (end == OpenEnd::opened) {
                    say(message, false);
                    window.showNote(message);
                    return;
                }
                const std::string sample = sampleDemPath();
                const std::string advice = sample.empty()
                    ? texts::fill({"；请从“文件”菜单打开 DEM，或带一个 DEM 启动 vormelin-earth",
                                   "; open a DEM from the File menu, or start vormelin-earth with one"},
                                  {})
                    : texts::fill({"；请从“文件”菜单打开 DEM，或带一个 DEM 启动 vormelin-earth，如附带的样例：vormelin-earth \"{0}\"",
                                   "; open a DEM from the File menu, or start vormelin-earth with one, such as the "
                                   "bundled sample: vormelin-earth \"{0}\""},
                                  {sample});
                say(message + advice, false);
                window.showNote(message + advice);
            });
        }
        // Clients reach this viewer and its view through COM; a viewer whose
        // registration fails still shows its terrain, and says why.
        auto server = comserver::registerRunning(host);
        if (!server) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(server.error().code));
            const std::string message = texts::fill(
                {"无法为 COM 客户端注册（{0}：{1}）：桌面程序和 vormelin-cli 找不到这个查看器",
                 "cannot register for COM clients ({0}: {1}): the desktop program and vormelin-cli will not find "
                 "this viewer"},
                {server.error().what, code});
            say(message, false);
            window.showNote(message);
        }
        window.show(show);
        status = window.run();
        if (server)
            (*server)->revoke();
        state.window = nullptr;
        state.host = nullptr;
        state.shutDown();
    }
    // A thread still waiting on the network past its timeout is not waited
    // for at the end: the program ends without running its destructors.
    if (JobThread::detached()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
