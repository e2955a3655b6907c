// vormelin-cli: batch work on collection and survey point files.
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Commands.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <csignal>
#endif

#ifndef VORMELIN_VERSION
#define VORMELIN_VERSION "1.0.0"
#endif

namespace vormelin::cli {
namespace {

const std::array<Command, 4> kCommands{{
    {"convert", "collection text file to CASS, MapGIS and plane files", kConvertUsage, runConvert},
    {"merge", "join collection text files into one", kMergeUsage, runMerge},
    {"project", "Gauss-Krüger 3-degree coordinates of one point", kProjectUsage, runProject},
    {"sample", "terrain points under a view, from a DEM or the terrain service", kSampleUsage, runSample},
}};

void printToolUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: vormelin-cli COMMAND [ARGS]\n"
                 "       vormelin-cli COMMAND --help\n"
                 "       vormelin-cli --version\n\n"
                 "Commands:\n");
    for (const Command& command : kCommands)
        std::fprintf(to, "  %-9.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                     static_cast<int>(command.summary.size()), command.summary.data());
}

const Command* findCommand(std::string_view name)
{
    for (const Command& command : kCommands)
        if (command.name == name)
            return &command;
    return nullptr;
}

int run(const Arguments& args)
{
    if (args.empty()) {
        printToolUsage(stderr);
        return kUsage;
    }
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        if (args.size() > 1) {
            if (const Command* command = findCommand(args[1])) {
                std::fwrite(command->usage.data(), 1, command->usage.size(), stdout);
                return kSuccess;
            }
        }
        printToolUsage(stdout);
        return kSuccess;
    }
    if (first == "--version") {
        std::printf("vormelin-cli %s\n", VORMELIN_VERSION);
        return kSuccess;
    }
    const Command* command = findCommand(first);
    if (!command) {
        printError("unknown command " + std::string(first));
        printToolUsage(stderr);
        return kUsage;
    }
    const Arguments rest(args.begin() + 1, args.end());
    for (const std::string_view arg : rest) {
        if (arg == "--help" || arg == "-h") {
            std::fwrite(command->usage.data(), 1, command->usage.size(), stdout);
            return kSuccess;
        }
    }
    try {
        return command->run(rest);
    } catch (const UsageError& error) {
        printError(error.message);
        std::fputc('\n', stderr);
        std::fwrite(command->usage.data(), 1, command->usage.size(), stderr);
        return kUsage;
    }
}

}  // namespace
}  // namespace vormelin::cli

int main(int argc, char** argv)
{
#ifndef _WIN32
    // A closed pipe is reported as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Arguments are UTF-8 inside the program. Windows passes argv in the ANSI
    // code page, so file names there are taken from the wide command line.
    std::vector<std::string> storage;
#ifdef _WIN32
    // Every output is the same bytes as on Linux: no CR put before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    (void)argv;
    int wideCount = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    for (int i = 1; wide && i < wideCount; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        storage.push_back(std::move(utf8));
    }
    LocalFree(wide);
    (void)argc;
#else
    for (int i = 1; i < argc; ++i)
        storage.emplace_back(argv[i]);
#endif
    vormelin::cli::Arguments args(storage.begin(), storage.end());
    try {
        return vormelin::cli::run(args);
    } catch (const std::bad_alloc&) {
        vormelin::cli::printError("out of memory");
    } catch (const std::exception& error) {
        vormelin::cli::printError(error.what());
    }
    return vormelin::cli::kFailure;
}
