// world_bench_tiles FOLDER: writes the benchmarks' four world tiles and their
// tileList.txt into FOLDER (kept there; made only where missing), for
// bench/world-link.sh to serve.
#include <cstdio>
#include <exception>

#include "WorldTiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: world_bench_tiles FOLDER\n");
        return 2;
    }
    try {
        vormelin::bench::makeWorldTiles(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "world_bench_tiles: %s\n", error.what());
        return 1;
    }
    return 0;
}
