#include "cli/CliSupport.h"

#include <cstdio>
#include <set>

#include "table/CellText.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vormelin::cli {

Result<std::string, FileError> readInput(std::string_view name)
{
    if (name == "-")
        return readStandardInput();
    return readTextFile(std::filesystem::path(std::u8string(name.begin(), name.end())));
}

bool writeOutputs(const std::vector<Output>& outputs)
{
    std::set<std::string> files;
    for (const Output& output : outputs) {
        if (output.name != "-" && !files.insert(output.name).second) {
            printError("two outputs name the same file " + output.name);
            return false;
        }
    }
    std::vector<PendingFile> pending;
    for (const Output& output : outputs) {
        if (output.name == "-")
            continue;
        Result<PendingFile, FileError> prepared = PendingFile::prepare(
            std::filesystem::path(std::u8string(output.name.begin(), output.name.end())), output.bytes);
        if (!prepared) {
            printError(prepared.error().message());
            return false;
        }
        pending.push_back(std::move(*prepared));
    }
    for (const Output& output : outputs) {
        if (output.name != "-")
            continue;
        if (const auto written = writeStandardOutput(output.bytes); !written) {
            printError(written.error().message());
            return false;
        }
    }
    for (PendingFile& file : pending) {
        if (const auto committed = file.commit(); !committed) {
            printError(committed.error().message());
            return false;
        }
    }
    return true;
}

std::optional<double> parseStrictNumber(std::string_view text) noexcept
{
    const ParsedNumber number = parseNumber(text);
    if (!number.hadNumber || number.end != text.size() || text.front() == ' ' || text.front() == '\t')
        return std::nullopt;
    return number.value;
}

std::optional<int> parseStrictInteger(std::string_view text) noexcept
{
    const auto number = parseStrictNumber(text);
    if (!number || *number < -1e9 || *number > 1e9 || text.find_first_of(".eE") != std::string_view::npos)
        return std::nullopt;
    return static_cast<int>(*number);
}

bool takeOption(const Arguments& args, std::size_t& i, std::string_view name, std::string& value)
{
    const std::string_view arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size())
            throw UsageError{std::string(name) + " needs a value"};
        value = std::string(args[i + 1]);
        i += 2;
        return true;
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        i += 1;
        return true;
    }
    return false;
}

void printError(std::string_view message)
{
    std::fprintf(stderr, "vormelin-cli: %.*s\n", static_cast<int>(message.size()), message.data());
}

bool standardErrorIsTerminal() noexcept
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

}  // namespace vormelin::cli
