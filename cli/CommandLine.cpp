#include "cli/CommandLine.h"

#include <algorithm>
#include <iostream>

#include "cli/Commands.h"

#ifndef VORMELIN_VERSION
#define VORMELIN_VERSION "1.0.0"
#endif

namespace vormelin::cli {
namespace {

// The help as vormelin-cli prints it: the usage line first, then what the
// command does, its arguments and options, and the notes.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter()
    {
        label("Usage", "usage");
        label("SUBCOMMAND", "COMMAND");
        label("Subcommands", "Commands");
        label("Positionals", "Arguments");
        label("REQUIRED", "(required)");
        column_width(30);
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        return make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) + make_groups(app, mode)
            + make_subcommands(app, mode) + "\n" + make_footer(app);
    }
};

// "--cass=" is an option given an empty value; CLI11 would take the next
// argument as its value instead. This splits it into "--cass" and "", so
// that the empty value reaches the option (and is refused there). The scan
// follows CLI11's: the first non-option argument names the command, an
// option's own value is skipped, and "--" ends the options.
std::vector<std::string> splitEmptyValues(const CLI::App& program, const std::vector<std::string>& args)
{
    std::vector<std::string> split;
    split.reserve(args.size() + 1);
    const CLI::App* scope = &program;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        split.push_back(arg);
        if (arg == "--") {
            split.insert(split.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            const bool isLong = arg[1] == '-';
            const std::size_t equals = isLong ? arg.find('=') : std::string::npos;
            const std::string name = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
            const CLI::Option* option = scope->get_option_no_throw(name);
            if (!option || option->get_items_expected_max() == 0)
                continue;
            // A value that may be left out ("--world [PREFIX]") reads the
            // same to CLI11 whether left out or given empty: an empty one is
            // refused here, as every other option's is.
            const bool bare = isLong ? equals == std::string::npos : arg.size() == 2;
            if (option->get_items_expected_min() == 0
                && ((isLong && equals == arg.size() - 1) || (bare && i + 1 < args.size() && args[i + 1].empty()))) {
                std::string valueName = option->get_type_name();
                valueName.erase(std::remove_if(valueName.begin(), valueName.end(),
                                               [](char c) { return c == '[' || c == ']'; }),
                                valueName.end());
                throw UsageError(name + " needs " + valueName + ", not an empty value (leave " + valueName
                                 + " out for the default)");
            }
            if (isLong && equals == arg.size() - 1) {
                split.back() = name;
                split.emplace_back();
            } else if ((isLong ? equals == std::string::npos : arg.size() == 2)
                       && option->get_items_expected_min() > 0 && i + 1 < args.size()) {
                split.push_back(args[++i]);
            }
            continue;
        }
        if (scope == &program) {
            const auto named = program.get_subcommands([&arg](const CLI::App* command) {
                return command->get_name() == arg;
            });
            if (named.empty()) {
                split.insert(split.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
                break;
            }
            scope = named.front();
        }
    }
    return split;
}

// Why the arguments name no command.
std::string noCommand(const CLI::App& program, const std::vector<std::string>& args)
{
    std::string commands;
    for (const CLI::App* command : program.get_subcommands([](const CLI::App*) { return true; }))
        commands += (commands.empty() ? "" : ", ") + command->get_name();
    for (const std::string& arg : args)
        if (arg.empty() || arg[0] != '-')
            return "there is no command \"" + arg + "\"; the commands are " + commands;
    return "name a command: " + commands;
}

}  // namespace

CommandLine::CommandLine() : program_("batch work on collection and survey point files", "vormelin-cli")
{
    program_.formatter(std::make_shared<HelpFormatter>());
    program_.set_help_flag("-h,--help", "print this help and exit");
    program_.set_version_flag("--version", "vormelin-cli " VORMELIN_VERSION, "print the version and exit");
    program_.require_subcommand(1);
    program_.failure_message([](const CLI::App* app, const CLI::Error& error) {
        // app->help() is the help of the command the arguments chose.
        return "vormelin-cli: " + std::string(error.what()) + "\n\n" + app->help();
    });

    commands_.push_back(makeSampleCommand(program_));
    commands_.push_back(makeConvertCommand(program_));
    commands_.push_back(makeMergeCommand(program_));
    commands_.push_back(makeProjectCommand(program_));
    commands_.push_back(makeFitCommand(program_));
    commands_.push_back(makeDistortionCommand(program_));
    commands_.push_back(makeContourCommand(program_));
    commands_.push_back(makeProfileCommand(program_));
    commands_.push_back(makeVolumeCommand(program_));

    helpCommand_ = program_.add_subcommand("help", "print the help of the program or of one command");
    helpCommand_->group("Commands");
    helpCommand_->add_option("COMMAND", helpTopic_, "the command");
    // After the commands, which would take it over as their own.
    program_.footer("Run \"vormelin-cli COMMAND --help\" for the options of a command.");
}

CommandLine::~CommandLine() = default;

std::string CommandLine::help(const std::string& command) const
{
    if (command.empty())
        return program_.help();
    return program_.get_subcommand(command)->help(program_.get_name());
}

Result<Command*, ParseEnded> CommandLine::parse(const std::vector<std::string>& args, std::ostream& out,
                                                std::ostream& err)
{
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed = splitEmptyValues(program_, args);
        std::reverse(reversed.begin(), reversed.end());
        try {
            program_.parse(reversed);
        } catch (const CLI::RequiredError&) {
            if (program_.get_subcommands().empty())
                throw UsageError(noCommand(program_, args));
            throw;
        }
        if (helpCommand_->parsed()) {
            if (!helpTopic_.empty()) {
                const auto named = program_.get_subcommands([this](const CLI::App* command) {
                    return command != helpCommand_ && command->get_name() == helpTopic_;
                });
                if (named.empty())
                    throw UsageError("there is no command " + helpTopic_);
            }
            out << help(helpTopic_);
            return fail(ParseEnded{kSuccess});
        }
        for (const auto& command : commands_) {
            if (command->subcommand().parsed()) {
                command->finishParsing();
                return command.get();
            }
        }
        throw CLI::RequiredError::Subcommand(1);
    } catch (const CLI::ParseError& error) {
        return fail(ParseEnded{end(error, out, err)});
    }
}

int CommandLine::end(const CLI::Error& error, std::ostream& out, std::ostream& err) const
{
    // CLI11 has an exit code of its own for each kind of usage error; the
    // program's is 2 for all of them.
    return program_.exit(error, out, err) == 0 ? kSuccess : kUsage;
}

int runCommandLine(const std::vector<std::string>& args)
{
    CommandLine commandLine;
    Result<Command*, ParseEnded> command = commandLine.parse(args, std::cout, std::cerr);
    std::cout.flush();
    if (!command)
        return command.error().status;
    return (*command)->run();
}

}  // namespace vormelin::cli
