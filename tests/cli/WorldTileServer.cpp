// A loopback server of world terrain tiles for the comparison of
// vormelin-cli.exe with the Linux build (windows-matches-linux.sh): writes
// two small tiles in the bucket's layout into FOLDER and, as a fallback
// source under FOLDER/glo90, a coarser one east of them, serves them on
// 127.0.0.1, prints its address and serves until standard input closes.
//
//   world_tile_server FOLDER
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/support/LoopbackHttpServer.h"
#include "support/WorldTiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: world_tile_server FOLDER\n");
        return 2;
    }
    vormelin::testing::writeTileFolder(argv[1], {{49, 5, 120, 120}, {49, 6, 120, 120}});
    vormelin::testing::writeTileFolder(std::string(argv[1]) + "/glo90", {{49, 7, 40, 40}});
    vormelin::testing::LoopbackHttpServer server(argv[1]);
    std::cout << server.url() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
