// The COM local server of vormelin-earth.exe: the running viewer's terrain,
// its view and the terrain shown, for clients on the same machine (the
// desktop program, vormelin-cli sample --earth), under a CLSID and ProgID of
// its own (Vormelin.Earth). Its object speaks, by late-bound IDispatch, the
// members of the automation interface the COM terrain query calls
// (IsInitialized, GetPointOnTerrainFromScreenCoords and the point's
// Latitude, Longitude, Altitude, ProjectedOntoGlobe,
// ZeroElevationExaggeration), so that one client serves both viewers, and
// the bus's own calls: PointsOnTerrainUpToFailure for a grid row in one
// call, View, DemPath, Heights, SetView, OpenDem, and ViewAndDemPath, the run's
// check in one call.
//
// A client reaches the viewer that runs, never starts one: the running
// viewer registers its class object (REGCLS_MULTIPLEUSE) and its object in
// the running object table, and a client takes it from there
// (GetActiveObject). The registration's LocalServer32 names the program
// with /Embedding, which the viewer refuses (startedByCom), so that COM
// itself never starts a second, hidden viewer either.
//
// The functions here are Windows only, apart from serverCommandOf.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "earth/comserver/EarthHost.h"
#include "sampling/com/EarthAutomationRules.h"

namespace vormelin::earth::comserver {

// The ProgID and class are the client's too (sampling/com/EarthAutomationRules.h:
// kVormelinEarthProgId, kVormelinEarthClassIdText); the versioned ProgID is
// the registration's.
inline constexpr const wchar_t* kVersionedProgId = L"Vormelin.Earth.1";

// What a command-line argument of vormelin-earth.exe asks of the server:
// /RegServer, /UnregServer, or /Embedding and -Automation, with which COM
// starts a local server (either of / and -, any case).
enum class ServerCommand { none, registerServer, unregisterServer, startedByCom };
ServerCommand serverCommandOf(std::string_view argument) noexcept;

// Why the server could not be registered or started; what is the step in
// English ("RegCreateKeyExW(HKEY_LOCAL_MACHINE\\Software\\Classes\\Vormelin.Earth)",
// "CoRegisterClassObject"), code the Win32 error or HRESULT.
struct ServerFailure {
    enum class Kind {
        accessDenied,  // the machine-wide registration needs an administrator
        other,
    };
    Kind kind = Kind::other;
    std::string what;
    std::uint32_t code = 0;
};

// Writes the registration, machine-wide (HKEY_LOCAL_MACHINE\Software\Classes):
// the CLSID with LocalServer32 "executable" /Embedding, the ProgID and its
// versioned form. Replaces an earlier one.
Result<void, ServerFailure> registerServer(const std::filesystem::path& executable);
// Removes every key registerServer writes; none there is no failure.
Result<void, ServerFailure> unregisterServer();

// The running viewer's registration: its class object with COM and its object
// in the running object table, answering from host. Destruction (or revoke)
// takes both back, waits for the calls under way to end (each ends within
// the server's bounded wait) and leaves the multithreaded apartment it
// entered; host must outlive it.
class RunningServer {
public:
    virtual ~RunningServer() = default;
    // As the destructor, earlier; a second call does nothing.
    virtual void revoke() noexcept = 0;
};

// Registers the running viewer, from any thread; the server's COM work
// goes on in threads of its own (EarthHost.h says which).
Result<std::unique_ptr<RunningServer>, ServerFailure> registerRunning(EarthHost& host);

}  // namespace vormelin::earth::comserver
