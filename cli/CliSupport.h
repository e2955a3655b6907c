// What the vormelin-cli commands share: the exit statuses, reading inputs,
// writing outputs all or nothing, and strict parsing of option values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/TextFile.h"

namespace vormelin::cli {

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

// Reads a named file, or standard input for "-".
Result<std::string, FileError> readInput(std::string_view name);

// One output of a run: "-" is standard output.
struct Output {
    std::string name;
    std::string bytes;
};

// Refuses (printing why) outputs that are one file under two names, or one
// of the inputs; "-" is standard input or output. Called before any work, so
// a run that would lose a file stops at once.
bool checkRunFiles(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Writes every output or none: every output is prepared first (files beside
// their targets, streams held back), then the streams are written and the
// files put in place. On failure prints the reason and returns false.
bool writeOutputs(std::vector<Output> outputs);

// A number that is the whole text ("30.5", "-10"), or nullopt.
std::optional<double> parseStrictNumber(std::string_view text) noexcept;
std::optional<int> parseStrictInteger(std::string_view text) noexcept;
// A parser of strict numbers from low to high (also for addValue).
inline auto numberWithin(double low, double high) noexcept
{
    return [low, high](std::string_view text) -> std::optional<double> {
        const auto number = parseStrictNumber(text);
        if (!number || !(*number >= low && *number <= high))
            return std::nullopt;
        return number;
    };
}

void printError(std::string_view message);

// The command line of this run, as main() got it, for runFullProgram().
void rememberCommandLine(char** argv) noexcept;

// Where vormelin-cli is built as two programs (Linux, with GDAL, PROJ or
// Qt): the one on the path leaves out GDAL, PROJ and Qt D-Bus, whose
// hundred-odd shared libraries took 50 to 100 ms and 30 MiB to load before
// any command began, and hands a run that needs one of them (sample, a
// target system through PROJ, a GIS file, fit-transform) to
// vormelin-cli-full with the same command line, in place of this process.
// Returns only if that program cannot be started: the exit status, with
// the reason printed.
int runFullProgram();
void printWarning(std::string_view message);

// Whether standard error is a terminal (progress bars are only drawn there).
bool standardErrorIsTerminal() noexcept;

}  // namespace vormelin::cli
