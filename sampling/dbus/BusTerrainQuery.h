// The Linux terrain query: a client of vormelin-earth on the session bus
// (org.vormelin.Earth1). makePlatformTerrainQuery (sampling/PlatformTerrain.h)
// makes one; what else is here is for tests.
#pragma once

#include <string>

#include "sampling/TerrainQuery.h"

namespace vormelin::bus {

inline constexpr const char* kEarthService = "org.vormelin.Earth1";
inline constexpr const char* kEarthPath = "/org/vormelin/Earth1";

// How long one query waits for vormelin-earth's answer before the run fails
// as "stopped answering" (QtDBus would wait 25 s).
inline constexpr int kCallTimeoutMs = 5000;

// The TerrainError text for a D-Bus error of a query: the service's own
// message for its errors, what to do for a service that is absent or stopped
// answering.
std::string describeEarthError(const std::string& name, const std::string& message);

// The kind of failure a D-Bus error of a query is.
TerrainProblem earthErrorProblem(const std::string& name);

}  // namespace vormelin::bus
