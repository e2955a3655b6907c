// vormelin-cli's command line: the commands on one CLI11 parser, the help
// generated from their declarations, and the exit statuses.
//
//     vormelin-cli COMMAND [OPTIONS] [ARGS]   run a command
//     vormelin-cli COMMAND --help             its help, status 0
//     vormelin-cli help [COMMAND]             the same
//     vormelin-cli --version
//
// A usage error (an unknown option, a missing or bad value) prints
// "vormelin-cli: " and the reason, then the command's help, on standard
// error and ends with status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "cli/Command.h"

namespace vormelin::cli {

// The parse ended the run: help or the version was printed (status 0) or a
// usage error was (status 2).
struct ParseEnded {
    int status = kUsage;
};

class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Reads the arguments (without the program's name) and checks the
    // chosen command's options; the command to run. Help and the version go
    // to `out`, usage errors to `err`.
    Result<Command*, ParseEnded> parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // The help of the program, or of one command.
    std::string help(const std::string& command = {}) const;

private:
    int end(const CLI::Error& error, std::ostream& out, std::ostream& err) const;

    CLI::App program_;
    CLI::App* helpCommand_ = nullptr;
    std::string helpTopic_;
    std::vector<std::unique_ptr<Command>> commands_;
};

// Parses and runs: the program's exit status. Help and messages go to the
// standard streams.
int runCommandLine(const std::vector<std::string>& args);

}  // namespace vormelin::cli
