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
ReadResult readInput(std::string_view name);

// One output of a run: "-" is standard output.
struct Output {
    std::string name;
    std::string bytes;
};

// Writes every output or none: files are prepared beside their targets
// first, standard output is written next, and only then are the files put
// in place. On failure prints the reason and returns false; no target file
// has been touched.
bool writeOutputs(const std::vector<Output>& outputs);

// A number that is the whole text ("30.5", "-10"), or nullopt.
std::optional<double> parseStrictNumber(std::string_view text) noexcept;
std::optional<int> parseStrictInteger(std::string_view text) noexcept;

void printError(std::string_view message);

// Whether standard error is a terminal (progress bars are only drawn there).
bool standardErrorIsTerminal() noexcept;

}  // namespace vormelin::cli
