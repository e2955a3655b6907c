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

void printError(std::string_view message);
void printWarning(std::string_view message);

// Whether standard error is a terminal (progress bars are only drawn there).
bool standardErrorIsTerminal() noexcept;

}  // namespace vormelin::cli
