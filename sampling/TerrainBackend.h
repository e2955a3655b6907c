// The terrains a program can sample from, in one table: each backend with
// the option that picks it, what it needs and how it is opened. The
// libraries that answer (earth/dem, earth/world, sampling/dbus,
// sampling/com) each define their entry; a program's table holds the
// entries of the libraries it is built with, so that a backend not built on
// a platform is simply not in it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/HeightSystem.h"
#include "base/Result.h"
#include "sampling/EarthHandles.h"
#include "sampling/TerrainQuery.h"

namespace vormelin {

// The view a terrain read in-process is sampled over: centre in degrees,
// width in metres (0.75 × as high).
struct TerrainView {
    double latitude = 0;
    double longitude = 0;
    double width = 0;
};

// One option of a program's command line, declared once for every program
// that takes it: its name without the dashes, its value and its help.
struct OptionDeclaration {
    const char* name;
    const char* value;
    const char* help;
};

// The world terrain's options, as vormelin-earth and vormelin-cli take them.
inline constexpr OptionDeclaration kWorldOption{
    "world", "[PREFIX]",
    "read the terrain from the world terrain's tiles at\n"
    "PREFIX (the Copernicus DEM, or $VORMELIN_WORLD_PREFIX,\n"
    "when left out)"};
inline constexpr OptionDeclaration kWorldFallbackOption{
    "world-fallback", "PREFIX",
    "read a cell that the world terrain's tile list leaves out\n"
    "from the tiles at PREFIX, where that lists it (default\n"
    "GLO-90 for the Copernicus DEM's GLO-30, else none; \"none\"\n"
    "for none: such a cell is sea)"};
inline constexpr OptionDeclaration kCacheOption{"cache", "DIR",
                                                "keep the world terrain's tiles in DIR (default\n"
                                                "$XDG_CACHE_HOME/vormelin/terrain)"};
inline constexpr OptionDeclaration kCacheSizeOption{"cache-size", "SIZE",
                                                    "let the cache hold at most SIZE (such as 500M; default\n"
                                                    "2G); the least recently used goes first"};

// The world terrain's options as given; parsed and checked in one place
// (earth/world/WorldArguments.h).
struct WorldArguments {
    std::optional<std::string> prefix;  // --world PREFIX; none: $VORMELIN_WORLD_PREFIX, else the Copernicus DEM
    std::string cache;                  // --cache DIR; empty: the default folder
    std::string cacheSize;              // --cache-size SIZE; empty: the default size
    std::optional<std::string> fallback;  // --world-fallback PREFIX or "none"; none given: GLO-90 behind GLO-30
};

// What a program was given to open terrain with.
struct TerrainRequest {
    std::string path;                 // --dem FILE
    WorldArguments world;             // --world [PREFIX], --world-fallback, --cache, --cache-size
    std::optional<TerrainView> view;  // --center and --width, for the backends that need them
};

struct OpenedTerrain {
    std::unique_ptr<TerrainQuery> query;
    std::vector<std::string> notes;  // remarks for the user before the run (a band chosen, a credit)
    HeightSystem heights;            // the system of its heights: the data's vertical datum, else unknown
    std::string credit;              // the credit the data's licence asks for; empty for none
    // The ground size in metres of the terrain's pixels near a position
    // when nodes spacing metres apart lie closer than that (the viewer's
    // rule); none for a terrain that does not say its pixels (the service).
    std::function<std::optional<double>(GeodeticPoint near, double spacing)> pixelsWiderThan;
};

// What a terrain says of its heights, known without sampling it.
struct TerrainFacts {
    HeightSystem heights;  // the data's vertical datum, else unknown
    std::string credit;    // the credit the data's licence asks for; empty for none
};

struct TerrainBackend {
    std::string_view option;  // what picks it: "--dem", "--world", "--earth"
    bool needsView;           // a view of the caller's (the service's own view otherwise)
    // What makes the request unusable, for a usage error; nothing to say when
    // it can be opened.
    Result<void, std::string> (*check)(const TerrainRequest& request);
    // The terrain; the failure says why it cannot be opened. handles are the
    // process's, for a service whose connection outlives a run.
    TerrainResult<OpenedTerrain> (*open)(const TerrainRequest& request, EarthHandles& handles);
    // Its heights' system and credit (a DEM is opened for them, the world
    // terrain's are known); null for a terrain that does not say them.
    TerrainResult<TerrainFacts> (*facts)(const TerrainRequest& request) = nullptr;
};

// The entries the terrain libraries define.
const TerrainBackend& demTerrainBackend();       // Vormelin::Dem
const TerrainBackend& worldTerrainBackend();     // Vormelin::World
const TerrainBackend& platformTerrainBackend();  // Vormelin::PlatformTerrain: "--earth"

// The table of the program: the backends it is built with (written by the
// program's build).
std::span<const TerrainBackend* const> builtTerrainBackends();

// The backend option picks in the program's table, or null.
inline const TerrainBackend* findTerrainBackend(std::string_view option)
{
    for (const TerrainBackend* backend : builtTerrainBackends())
        if (backend->option == option)
            return backend;
    return nullptr;
}

}  // namespace vormelin
