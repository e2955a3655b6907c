// The world terrain's options parsed and checked, in the one place
// vormelin-earth and vormelin-cli take them from (their declarations:
// sampling/TerrainBackend.h), and the world terrain as a terrain backend
// (worldTerrainBackend, sample --world).
#pragma once

#include <string>

#include "base/Result.h"
#include "earth/world/TileStore.h"
#include "sampling/TerrainBackend.h"

namespace vormelin::world {

// The options from what was given: the prefix ($VORMELIN_WORLD_PREFIX, else
// the Copernicus DEM, when none is given; an empty one is refused), the
// cache folder and its size; the error names the option and says what is
// wrong with its value.
Result<WorldOptions, std::string> worldOptionsFrom(const WorldArguments& given);

}  // namespace vormelin::world
