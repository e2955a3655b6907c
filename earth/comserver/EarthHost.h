// EarthHost: what the COM server of vormelin-earth.exe asks of the running
// viewer, without a toolkit and without COM. The viewer (its Win32 form)
// implements it over its ViewerState; the server (EarthComServer.h) turns
// the calls of its clients into these and their answers into COM's.
//
// Threads: the server lives in the process's multithreaded apartment. Its
// class object is registered from a thread of its own, and COM calls its
// objects on RPC threads of that apartment, never on the window's thread,
// so that a client is answered while the window is busy and a window that
// waits never waits for a client. Every member below may therefore be
// called from any thread, and from several at once. The host does on its
// window's thread what must happen there (ViewerState is the window
// thread's) and hands the answer back through the given function, which may
// be called on any thread, exactly once, also after the server has stopped
// waiting for it (it then drops the answer).
//
// Waits: the host answers askPoints within its own data wait
// (kHostDataWaitMilliseconds, as the bus's viewer does): when the terrain
// data has not all arrived by then (world tiles on their way) it answers
// HostAnswerError::timeout, and the client asks again. The server bounds
// every wait itself (kHostWaitMilliseconds, a little longer): a host that
// has not answered by then has a window that hangs, and the client hears
// that the viewer stopped answering, within its own 5 s a call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/HeightSystem.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::earth::comserver {

// How long the host lets a query wait for its data before it answers
// HostAnswerError::timeout (the bus's viewer waits as long).
inline constexpr int kHostDataWaitMilliseconds = 4000;
// The longest the server waits for the host's answer before it answers the
// client itself: for positions that the viewer stopped answering, for the
// view and the terrain what is shown now (viewNow, terrainNow).
inline constexpr int kHostWaitMilliseconds = 4500;

// The view shown: centre in degrees, width in metres (0.75 × as high).
struct HostView {
    double latitude = 0;
    double longitude = 0;
    double width = 0;
};

// The terrain shown, as DemPath says it on the bus: the DEM's path as it was
// opened (UTF-8), the world terrain's prefix when the world is shown, empty
// when nothing is open.
struct HostTerrain {
    std::string path;
    bool world = false;
    HeightSystem heights;  // the system of its heights, as Heights says it on the bus
};

// Why a position has no answer, as the bus's errors say it.
enum class HostAnswerError {
    none,
    noTerrain,   // outside the data, or touching NoData (org.vormelin.Earth1.Error.NoTerrain)
    readFailed,  // the data could not be read (…Error.ReadFailed)
    timeout,     // the data did not arrive within the host's data wait (…Error.Timeout); asking again goes further
};

// The answers to positions of the current view, in order: all of them, or
// those before failedIndex and why that one has none (message in English,
// naming the place, as the bus's).
struct HostAnswers {
    std::vector<TerrainPoint> points;
    int failedIndex = -1;
    HostAnswerError error = HostAnswerError::none;
    std::string message;
    bool failed() const noexcept { return failedIndex >= 0; }
};

class EarthHost {
public:
    virtual ~EarthHost() = default;

    // The view and the terrain, settled: while terrain is being opened, the
    // host answers once it is open (the view it is shown in, its path), or
    // when the server stops waiting the server asks shownNow.
    virtual void askView(std::function<void(HostView)> deliver) = 0;
    virtual void askTerrain(std::function<void(HostTerrain)> deliver) = 0;
    // What is shown this moment, without waiting (after a wait ran out).
    virtual HostView viewNow() = 0;
    virtual HostTerrain terrainNow() = 0;

    // The terrain under positions of the current view (x and y each in
    // −1 … +1, checked by the server), read off the window's thread as the
    // bus's PointsOnTerrainUpToFailure is, at most kMostPositionsACall of
    // them; the points asked are drawn as the bus's are. A position that
    // has no answer ends the answers there.
    virtual void askPoints(std::vector<ViewPosition> positions, std::function<void(HostAnswers)> deliver) = 0;

    // For scripts and tests, as SetView and OpenDem on the bus: moves the
    // view (the error, in English, says why a view is unusable; empty when
    // it moved), opens a DEM (UTF-8 path; the error says why it did not
    // open, empty when it did).
    virtual void setView(HostView view, std::function<void(std::string error)> deliver) = 0;
    virtual void openDem(std::string path, std::function<void(std::string error)> deliver) = 0;
};

// At most this many positions in one batched call, as on the bus.
inline constexpr int kMostPositionsACall = 1'000'000;

}  // namespace vormelin::earth::comserver
