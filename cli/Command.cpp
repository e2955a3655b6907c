#include "cli/Command.h"

namespace vormelin::cli {

Command::Command(CLI::App& program, const std::string& name, const std::string& summary)
    : command_(*program.add_subcommand(name, summary))
{
    command_.group("Commands");
}

void Command::finishParsing()
{
    for (const auto& convert : conversions_)
        convert();
    checkOptions();
}

CLI::Option* Command::addText(const std::string& names, std::string& value, const std::string& valueName,
                              const std::string& help)
{
    CLI::Option* option = command_.add_option(names, value, help)->type_name(valueName);
    conversions_.push_back([option, &value, valueName] {
        // An option whose value may be left out (expected(0, 1)) is empty
        // when given bare.
        if (option->count() > 0 && value.empty() && option->get_items_expected_min() > 0)
            throw UsageError(displayName(option) + " needs " + valueName + ", not an empty value");
    });
    return option;
}

CLI::Option* Command::addTexts(const std::string& name, std::vector<std::string>& values,
                               const std::string& valueName, const std::string& help)
{
    CLI::Option* option = command_.add_option(name, values, help)->type_name(valueName);
    conversions_.push_back([option, &values, valueName] {
        for (const std::string& value : values)
            if (value.empty())
                throw UsageError(displayName(option) + " needs " + valueName + ", not an empty value");
    });
    return option;
}

CLI::Option* Command::addFlag(const std::string& names, bool& value, const std::string& help)
{
    return command_.add_flag(names, value, help);
}

std::string Command::displayName(const CLI::Option* option)
{
    if (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty())
        return option->get_name();
    return option->get_name(false, false);
}

}  // namespace vormelin::cli
