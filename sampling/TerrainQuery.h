// TerrainQuery: the one interface sampling is built against, whatever
// answers: a DEM or the world terrain read in-process, the vormelin-earth
// viewer on the session bus (Linux), Google Earth's automation server
// (Windows), a fake in tests. It answers plain values and says a failure
// with a Result whose TerrainFailure has a kind, so that a failure has one
// form from the backend to the message.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "base/HeightSystem.h"
#include "base/Result.h"
#include "geodesy/GaussKruger.h"

namespace vormelin {

// What kind of failure a TerrainFailure is, so that a program that speaks
// another language than English can say it, and what to do, in its own
// words.
enum class TerrainProblem {
    Other,         // the reason says what
    NotRunning,    // the service is not running (or not installed) and could not be started
    NotAnswering,  // the service stopped answering: a call timed out, or its connection went
    NoTerrain,     // there is no terrain under the position (outside the data, sky)
    ViewChanged,   // the service's view changed during a run
    OtherTerrain,  // the service opened other terrain during a run
    NotANumber,    // the service answered a latitude, longitude or altitude that is not a finite number
    OutOfMemory,   // this program ran out of memory
};

// Which service a failure is of, where a platform has more than one (on
// Windows Vormelin Earth, and Google Earth when none runs): messages name it.
enum class TerrainService {
    unnamed,        // the platform's one service, or terrain read in-process
    vormelinEarth,  // vormelin-earth.exe
    googleEarth,    // Google Earth's automation server
    either,         // neither could be asked
};

// A failed query; reason says in English what failed and what to do about
// it ("vormelin-earth is not running on the session bus: start vormelin-earth
// first, then sample again").
struct TerrainFailure {
    TerrainProblem problem = TerrainProblem::Other;
    std::string reason;
    TerrainService service = TerrainService::unnamed;
};

template <typename T>
using TerrainResult = Result<T, TerrainFailure>;

inline Failure<TerrainFailure> terrainFailure(std::string reason, TerrainProblem problem = TerrainProblem::Other)
{
    return fail(TerrainFailure{problem, std::move(reason)});
}

// The terrain under a position: decimal degrees, metres above the geoid.
struct TerrainPoint {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
};

// A position in the current view in normalized coordinates: x and y each in
// −1 … +1, (−1, −1) the bottom-left corner, (+1, +1) the top-right.
struct ViewPosition {
    double x = 0;
    double y = 0;
};

class TerrainQuery {
public:
    virtual ~TerrainQuery() = default;

    // The terrain under a position of the view; fails when the service is
    // absent or has no terrain there.
    virtual TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) = 0;

    // The terrain under many positions, appended to answers in order. When
    // a position has no answer, answers holds those before it (its index is
    // how many were appended) and the failure is its own. A service that
    // answers many positions in one call overrides this; the default asks
    // one position at a time, and no further once an answer is not a number
    // (checkFinite).
    virtual TerrainResult<void> pointsOnTerrain(std::span<const ViewPosition> positions,
                                                std::vector<TerrainPoint>& answers)
    {
        for (const ViewPosition& at : positions) {
            TerrainResult<TerrainPoint> point = pointOnTerrain(at);
            if (!point)
                return fail(std::move(point).error());
            if (TerrainResult<void> finite = checkFinite(*point); !finite)
                return finite;
            answers.push_back(*point);
        }
        return {};
    }

    // The positions the run asks for next (grid rows ahead of the one
    // asked now): a service whose data comes over a network may fetch what
    // they need at once. A hint only; the default does nothing.
    virtual void prefetch(std::span<const ViewPosition> /*positions*/) {}

    // The WGS 84 box the run's positions (altitudeAt) lie in, from its
    // south-west to its north-east corner, asked for in rows from the
    // south: a terrain may read its data there ahead of them (a DEM decodes
    // its blocks on a thread of its own, and keeps of them only what lies
    // in the box). Positions outside it are answered all the same, perhaps
    // more slowly; the default does nothing.
    virtual void expectArea(GeodeticPoint /*southWest*/, GeodeticPoint /*northEast*/) {}

    // Fails (NotANumber) for a point whose latitude, longitude or altitude is
    // not a finite number: a "nan" in a table would be a point nobody
    // measured; and (NoTerrain) for an altitude beyond the earth
    // (altitudeBeyondTheEarth), a DEM's NoData that it does not declare.
    static TerrainResult<void> checkFinite(const TerrainPoint& point);

    // The altitude at a WGS 84 position, for grids laid out in plane
    // coordinates; only terrain read in-process answers it.
    virtual TerrainResult<double> altitudeAt(GeodeticPoint /*position*/)
    {
        return terrainFailure("this terrain answers for positions of its view only, not for latitudes and longitudes");
    }

    // The system of the heights a service answers, where it says it (our
    // viewer does, Google Earth does not); unknown by default. A service
    // that cannot be reached fails, as its first query would.
    virtual TerrainResult<HeightSystem> heightSystem() { return HeightSystem::unknown(); }

    // The size of the terrain's pixels near a position, metres (the larger
    // side), for a grid as fine as the data; nullopt where unknown.
    virtual std::optional<double> pixelMetresNear(GeodeticPoint /*position*/) const { return std::nullopt; }

    // A run of the grid walk calls beginRun before its first query and
    // checkRun after each grid row. A service whose view can change while a
    // run goes on fails them when it has (ViewChanged, OtherTerrain), so
    // that a run never mixes two views. The defaults do nothing.
    virtual TerrainResult<void> beginRun() { return {}; }
    virtual TerrainResult<void> checkRun() { return {}; }

    // Told each time the service answers that its data is still on the way
    // and the query asks again (world tiles arriving), with how often the
    // query has asked for the same positions; a window says so while it
    // waits. Only services that can be waiting for data call it.
    using WaitingNotice = std::function<void(int asked)>;
    void setWaitingNotice(WaitingNotice notice) { waitingNotice_ = std::move(notice); }

protected:
    void noteWaiting(int asked) const
    {
        if (waitingNotice_)
            waitingNotice_(asked);
    }

private:
    WaitingNotice waitingNotice_;
};

// Makes another query over the same terrain, for another thread: terrain
// read in-process answers on many threads at once, each through a query of
// its own (a DEM's dataset is for one thread at a time); the queries made
// share what they read. A service that answers one caller at a time has
// none.
using TerrainQueryMaker = std::function<TerrainResult<std::unique_ptr<TerrainQuery>>()>;

// The service's application object as a production TerrainQuery holds it
// (Google Earth's ApplicationGE with the latest point it answered, or the bus
// connection to vormelin-earth). Destroying it releases the references.
class EarthApplication {
public:
    virtual ~EarthApplication() = default;
};

}  // namespace vormelin
