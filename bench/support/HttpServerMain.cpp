// loopback_http_server ROOT [--latency MS] [--rate BYTES_PER_SECOND]: the
// benchmarks' loopback HTTP server (LoopbackHttpServer.h) as a program of its
// own, for scripts that time whole processes against it. It prints its
// address on the first line and serves until its standard input ends; a
// line "count" there prints how many requests and bytes it served and the
// most requests it answered at once, "clear" starts the count afresh.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "bench/support/LoopbackHttpServer.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: loopback_http_server ROOT [--latency MS] [--rate BYTES_PER_SECOND]\n");
        return 2;
    }
    vormelin::testing::LoopbackHttpServer server{argv[1]};
    for (int k = 2; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--latency") == 0)
            server.setLatency(std::chrono::milliseconds(std::atoll(argv[k + 1])));
        else if (std::strcmp(argv[k], "--rate") == 0)
            server.setBandwidth(std::strtoull(argv[k + 1], nullptr, 10));
        else {
            std::fprintf(stderr, "loopback_http_server: unknown option %s\n", argv[k]);
            return 2;
        }
    }
    std::printf("%s\n", server.url().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line))
        if (line == "count") {
            std::printf("%zu requests, %llu bytes, at most %d at once\n", server.requestCount(),
                        static_cast<unsigned long long>(server.bytesSent()), server.mostAtOnce());
            std::fflush(stdout);
        } else if (line == "clear") {
            server.clearLog();
        }
    server.stop();
    return 0;
}
