// EarthHandles: the process-wide references to the terrain service's
// objects, empty at start, released at program end.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "sampling/TerrainQuery.h"

namespace vormelin {

struct EarthHandles {
    std::unique_ptr<EarthApplication> application;  // made by the first query, kept
    std::unique_ptr<TerrainPoint> lastPoint;        // the latest query's answer
};

// Releases the last terrain point, then the application object. Empty
// references are left alone; calling it twice does nothing the second time.
inline void releaseEarthHandles(EarthHandles& handles) noexcept
{
    handles.lastPoint.reset();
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
// so connected) from arguments at the first query, kept after that.
template <typename Application, typename... Arguments>
Application& applicationIn(EarthHandles& handles, const char* serviceName, Arguments&&... arguments)
{
    if (!handles.application)
        handles.application = std::make_unique<Application>(std::forward<Arguments>(arguments)...);
    auto* application = dynamic_cast<Application*>(handles.application.get());
    if (!application)
        throw TerrainError(std::string("the terrain connection of this program is not one to ") + serviceName);
    return *application;
}

// The one EarthHandles of the process.
EarthHandles& processEarthHandles() noexcept;

}  // namespace vormelin
