// The Windows terrain query with its connection settings. It asks the
// running Vormelin Earth (vormelin-earth.exe, found in the running object
// table, never started), and Google Earth's automation server
// (GoogleEarth.ApplicationGE) when no Vormelin Earth runs; every failure
// names which of the two it asked. The program takes the defaults through
// makePlatformTerrainQuery; the tests of the COM client wait less.
#pragma once

#include <memory>

#include "sampling/EarthHandles.h"
#include "sampling/TerrainQuery.h"
#include "sampling/com/EarthAutomationRules.h"

namespace vormelin::com {

struct EarthConnectionOptions {
    // How long it waits for a freshly started Google Earth to finish initializing.
    int initializationAttempts = kInitializationAttempts;
    int initializationIntervalMs = kInitializationIntervalMs;
    // The longest one call may take before the service counts as not
    // answering (a frozen viewer, a modal dialog): the run ends then.
    int callTimeoutMs = kCallTimeoutMs;
    // The longest the creation of Google Earth's automation server may take
    // (COM may be starting Google Earth).
    int startTimeoutMs = kStartTimeoutMs;
};

// A query that keeps its connection in handles.application, made at the
// first query: the service's application object, and for Google Earth the
// latest PointOnTerrainGE (released when the next one comes, and before the
// application object). Its COM calls are made on a thread of the
// connection's own, each waited for at most callTimeoutMs, so that a
// service that hangs ends the run rather than blocking the program. After
// the service has gone away or hung, the next run connects afresh (to
// Vormelin Earth, when one runs by then). Windows only.
std::unique_ptr<TerrainQuery> makeAutomationTerrainQuery(EarthHandles& handles,
                                                         const EarthConnectionOptions& options = {});

}  // namespace vormelin::com
