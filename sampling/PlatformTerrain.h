// The terrain query of the platform the program runs on: on Linux a client
// of vormelin-earth on the session bus, on Windows Google Earth's automation
// server. The query keeps its connection in handles.application, made at the
// first query.
#pragma once

#include <memory>

#include "sampling/EarthHandles.h"
#include "sampling/TerrainQuery.h"

namespace vormelin {

// Defined by the platform's terrain library (target Vormelin::PlatformTerrain);
// handles must outlive the query. Fails in a program built without one.
TerrainResult<std::unique_ptr<TerrainQuery>> makePlatformTerrainQuery(EarthHandles& handles);

}  // namespace vormelin
