// EarthHandles: the process-wide references to the terrain service's
// objects, empty at start, released at program end.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "sampling/TerrainQuery.h"

namespace vormelin {

struct EarthHandles {
    // Made by the first query, kept; Google Earth's holds the latest point
    // it answered too, and releases it first.
    std::unique_ptr<EarthApplication> application;
};

// Releases the application object (and with it what it holds). An empty
// reference is left alone; calling it twice does nothing the second time.
inline void releaseEarthHandles(EarthHandles& handles) noexcept
{
    handles.application.reset();
}

// Calls releaseEarthHandles when it goes out of scope: a program's start-up
// holds one, so the references go at program end however its loop was left.
class ReleaseEarthHandlesAtEnd {
public:
    explicit ReleaseEarthHandlesAtEnd(EarthHandles& handles) noexcept : handles_(handles) {}
    ~ReleaseEarthHandlesAtEnd() { releaseEarthHandles(handles_); }
    ReleaseEarthHandlesAtEnd(const ReleaseEarthHandlesAtEnd&) = delete;
    ReleaseEarthHandlesAtEnd& operator=(const ReleaseEarthHandlesAtEnd&) = delete;

private:
    EarthHandles& handles_;
};

// The application object in handles, of the platform's own type: made (and
// so connected) by connect at the first query, kept after that. connect
// answers a TerrainResult<std::unique_ptr<Application>>.
template <typename Application, typename Connect>
TerrainResult<Application*> applicationIn(EarthHandles& handles, const char* serviceName, const Connect& connect)
{
    if (!handles.application) {
        auto made = connect();
        if (!made)
            return fail(std::move(made).error());
        handles.application = std::move(*made);
    }
    auto* application = dynamic_cast<Application*>(handles.application.get());
    if (!application)
        return terrainFailure(std::string("the terrain connection of this program is not one to ") + serviceName);
    return application;
}

// The one EarthHandles of the process.
EarthHandles& processEarthHandles() noexcept;

}  // namespace vormelin
