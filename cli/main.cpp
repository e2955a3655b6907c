// vormelin-cli: batch work on collection and survey point files. The
// commands live in the Vormelin::Cli library (cli/CommandLine.h); this is
// only the process around them.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <csignal>
#endif

int main(int argc, char** argv)
{
#ifndef _WIN32
    // A closed pipe is reported as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Arguments are UTF-8 inside the program. Windows passes argv in the ANSI
    // code page, so file names there are taken from the wide command line.
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    // Every output is the same bytes as on Linux: no CR put before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    (void)argv;
    int wideCount = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    for (int i = 1; wide && i < wideCount; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        args.push_back(std::move(utf8));
    }
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
#endif
    try {
        return vormelin::cli::runCommandLine(args);
    } catch (const std::bad_alloc&) {
        vormelin::cli::printError("out of memory");
    } catch (const std::exception& error) {
        vormelin::cli::printError(error.what());
    }
    return vormelin::cli::kFailure;
}
