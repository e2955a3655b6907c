// The Windows terrain query with its connection settings: how long it waits
// for a freshly started Google Earth to finish initializing. The program
// takes the defaults through makePlatformTerrainQuery; the tests of the COM
// client wait less.
#pragma once

#include <memory>

#include "sampling/EarthHandles.h"
#include "sampling/TerrainQuery.h"
#include "sampling/com/EarthAutomationRules.h"

namespace vormelin::com {

struct EarthConnectionOptions {
    int initializationAttempts = kInitializationAttempts;
    int initializationIntervalMs = kInitializationIntervalMs;
};

// A query through Google Earth's automation server (GoogleEarth.ApplicationGE)
// that keeps the application object in handles.application, made at the
// first query, and with it the latest PointOnTerrainGE (released when the
// next one comes, and before the application object). After Google Earth has gone away mid-run, the next query drops
// the dead references and connects afresh. Windows only.
std::unique_ptr<TerrainQuery> makeGoogleEarthTerrainQuery(EarthHandles& handles,
                                                          const EarthConnectionOptions& options = {});

}  // namespace vormelin::com
