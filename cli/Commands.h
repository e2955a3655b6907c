// The vormelin-cli commands, each declared on the program's parser. A new
// command is one more function here and one line in CommandLine's list.
#pragma once

#include <memory>

#include "cli/Command.h"

namespace vormelin::cli {

std::unique_ptr<Command> makeContourCommand(CLI::App& program);
std::unique_ptr<Command> makeProfileCommand(CLI::App& program);
std::unique_ptr<Command> makeVolumeCommand(CLI::App& program);
std::unique_ptr<Command> makeConvertCommand(CLI::App& program);
std::unique_ptr<Command> makeDistortionCommand(CLI::App& program);
std::unique_ptr<Command> makeFitCommand(CLI::App& program);
std::unique_ptr<Command> makeMergeCommand(CLI::App& program);
std::unique_ptr<Command> makeProjectCommand(CLI::App& program);
std::unique_ptr<Command> makeSampleCommand(CLI::App& program);

// --zone N, as convert and project take it: a whole zone number from -60 to
// 60 (central meridian 3N degrees, easting prefix N).
std::optional<int> parseZoneNumber(std::string_view text) noexcept;

}  // namespace vormelin::cli
