// One vormelin-cli command: its options declared on a CLI11 subcommand, the
// checks between them, and the run.
//
// A command declares each option in one line in its constructor, bound to a
// member:
//
//     addText("--cass", cass_, "FILE", "the CASS point file");
//     addValue("--zone", zone_, "N", "a whole zone number from -60 to 60", parseZoneNumber,
//              "project every row in zone N");
//     addFlag("--earth", earth_, "ask the running terrain service");
//     addText("--world", world_, "PREFIX", "...")->expected(0, 1);  // the value may be left out
//
// The texts are taken as the command line gives them (a value that looks
// like an option, "--help" after -o, is a value) and converted once the whole
// command line has been read, so that --help anywhere wins over a bad value.
// An empty value ("--cass=", "-o ''") is a usage error, as is a value its
// parser refuses ("--zone takes a whole zone number from -60 to 60, not
// \"4.5\""). checkOptions() then sees every value converted.
#pragma once

#include <CLI/CLI.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSupport.h"

namespace vormelin::cli {

// A usage error found in the values: exit status 2, the message and the
// command's usage on standard error, like CLI11's own parse errors.
class UsageError : public CLI::ParseError {
public:
    explicit UsageError(std::string message) : CLI::ParseError("UsageError", std::move(message), kUsage) {}
};

class Command {
public:
    // Adds the subcommand `name` to the program's parser.
    Command(CLI::App& program, const std::string& name, const std::string& summary);
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    CLI::App& subcommand() noexcept { return command_; }

    // Once the command line is read: converts the values in the order they
    // were declared, then checks them together. Throws UsageError.
    void finishParsing();

    // Does the work; the exit status.
    virtual int run() = 0;

protected:
    // The options shared by several commands declare themselves.
    friend class TargetOptions;
    friend class SiteOptions;

    // What the options require of each other; throw UsageError.
    virtual void checkOptions() {}

    // An option (or, for a name without dashes, a positional) with one text
    // value, kept as given: a file name, "-" for standard input or output.
    CLI::Option* addText(const std::string& names, std::string& value, const std::string& valueName,
                         const std::string& help);
    // A positional taking every remaining argument.
    CLI::Option* addTexts(const std::string& name, std::vector<std::string>& values, const std::string& valueName,
                          const std::string& help);
    // An option with one value that `parse` converts; nullopt from it is a
    // usage error "NAME takes WHAT, not "TEXT"".
    template <typename T, typename Parse>
    CLI::Option* addValue(const std::string& names, std::optional<T>& value, const std::string& valueName,
                          const std::string& what, Parse parse, const std::string& help)
    {
        std::string& text = texts_.emplace_back();
        CLI::Option* option = addText(names, text, valueName, help);
        conversions_.push_back([option, &text, &value, what, parse] {
            if (option->count() == 0)
                return;
            const std::optional<T> parsed = parse(std::string_view(text));
            if (!parsed)
                throw UsageError(displayName(option) + " takes " + what + ", not \"" + text + "\"");
            value = *parsed;
        });
        return option;
    }
    CLI::Option* addFlag(const std::string& names, bool& value, const std::string& help);

    // How an option is named in messages: its long name, or the positional's.
    static std::string displayName(const CLI::Option* option);

    CLI::App& command_;

private:
    std::deque<std::string> texts_;  // the texts behind addValue (a deque keeps their addresses)
    std::vector<std::function<void()>> conversions_;
};

}  // namespace vormelin::cli
