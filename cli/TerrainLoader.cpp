// terrainSources() where they live in the module vormelin-cli-terrain:
// looked for beside the program (a build tree) and then in the library
// folder it was installed with (VORMELIN_TERRAIN_MODULE_DIR, relative to
// the program's folder), opened once.
#include "cli/TerrainSources.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vormelin::cli {

namespace {

constexpr const char* kModule = "vormelin-cli-terrain.so";

std::filesystem::path programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::filesystem::path(std::string(path, static_cast<std::size_t>(length))).parent_path();
}

Result<const TerrainSources*, std::string> load()
{
    const std::filesystem::path folder = programFolder();
    std::string tried;
    std::string why;
    for (const std::filesystem::path& candidate :
         {folder / kModule, folder / VORMELIN_TERRAIN_MODULE_DIR / kModule}) {
        tried += (tried.empty() ? "" : " or ") + candidate.lexically_normal().string();
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (std::filesystem::exists(candidate))
                why = dlerror();
            continue;
        }
        using Entry = const TerrainSources* (*)();
        if (const auto entry = reinterpret_cast<Entry>(dlsym(module, "vormelinTerrainSources")))
            return entry();
        why = candidate.string() + " is not vormelin-cli's terrain module";
    }
    return fail("cannot load the terrain sources of sample (GDAL and the terrain service client): "
                + (why.empty() ? "there is no " + tried : why) + "; reinstall vormelin-cli");
}

}  // namespace

Result<const TerrainSources*, std::string> terrainSources()
{
    static const Result<const TerrainSources*, std::string> loaded = load();
    return loaded;
}

}  // namespace vormelin::cli
