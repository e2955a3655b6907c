// TerrainQuery: the terrain service that sampling is built against. In
// production it is Google Earth's automation server (Windows) or the
// vormelin-earth viewer on the session bus (Linux); in tests, a fake.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace vormelin {

// What kind of failure a TerrainError is, so that a program that speaks
// another language than English can say it, and what to do, in its own
// words.
enum class TerrainProblem {
    Other,         // what() says what
    NotRunning,    // the service is not running (or not installed) and could not be started
    NotAnswering,  // the service stopped answering: a call timed out, or its connection went
    NoTerrain,     // there is no terrain under the position (outside the data, sky)
    OutOfMemory,   // this program ran out of memory
};

// A failed query or read; what() says in English what failed and what to do
// about it ("vormelin-earth is not running: start it first").
class TerrainError : public std::runtime_error {
public:
    explicit TerrainError(const std::string& message, TerrainProblem problem = TerrainProblem::Other)
        : std::runtime_error(message), problem_(problem)
    {
    }
    TerrainProblem problem() const noexcept { return problem_; }

private:
    TerrainProblem problem_;
};

// The answer of one query. Destroying it releases the service's object.
class TerrainPoint {
public:
    virtual ~TerrainPoint() = default;
    virtual double latitude() = 0;   // decimal degrees; may throw TerrainError
    virtual double longitude() = 0;  // decimal degrees; may throw TerrainError
    virtual double altitude() = 0;   // metres; may throw TerrainError
};

// An answer that is just the three values a service sent (a bus reply, a
// DEM read): nothing behind it to release.
class FixedTerrainPoint final : public TerrainPoint {
public:
    FixedTerrainPoint(double latitudeDegrees, double longitudeDegrees, double altitudeMetres) noexcept
        : latitude_(latitudeDegrees), longitude_(longitudeDegrees), altitude_(altitudeMetres)
    {
    }
    double latitude() override { return latitude_; }
    double longitude() override { return longitude_; }
    double altitude() override { return altitude_; }

private:
    double latitude_;
    double longitude_;
    double altitude_;
};

// A position in the current view in normalized coordinates: x and y each in
// −1 … +1, (−1, −1) the bottom-left corner, (+1, +1) the top-right.
struct ViewPosition {
    double x = 0;
    double y = 0;
};

// Receives the answer for positions[index]; may throw (a read that fails).
using TakeTerrainPoint = std::function<void(std::size_t index, std::unique_ptr<TerrainPoint> point)>;

class TerrainQuery {
public:
    virtual ~TerrainQuery() = default;
    // The terrain under (x, y); the caller owns the answer. Throws
    // TerrainError when the service is absent or has no terrain there.
    virtual std::unique_ptr<TerrainPoint> pointOnTerrain(double x, double y) = 0;

    // The terrain under many positions: take is called for each position in
    // order. When position k has no answer, take has been called for the
    // positions before it, and TerrainError is thrown for k. A service that
    // answers many positions in one call overrides this; the default asks
    // one position at a time and hands each answer over before asking the
    // next, so such a service is used exactly as node by node.
    virtual void pointsOnTerrain(std::span<const ViewPosition> positions, const TakeTerrainPoint& take)
    {
        for (std::size_t k = 0; k < positions.size(); ++k)
            take(k, pointOnTerrain(positions[k].x, positions[k].y));
    }

    // A run of the grid walk calls beginRun before its first query and
    // checkRun after each grid row. A service whose view can change while a
    // run goes on throws TerrainError from them when it has, so that a run
    // never mixes two views. The defaults do nothing.
    virtual void beginRun() {}
    virtual void checkRun() {}
};

// The service's application object as a production TerrainQuery holds it
// (Google Earth's ApplicationGE, or the bus connection to vormelin-earth).
// Destroying it releases the reference.
class EarthApplication {
public:
    virtual ~EarthApplication() = default;
};

}  // namespace vormelin
