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

ReadResult readInput(std::string_view name)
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
        std::optional<FileError> error;
        pending.push_back(PendingFile::prepare(std::filesystem::path(std::u8string(output.name.begin(),
                                                                                   output.name.end())),
                                               output.bytes, error));
        if (error) {
            printError(error->message());
            return false;
        }
    }
    for (const Output& output : outputs) {
        if (output.name != "-")
            continue;
        if (const auto error = writeStandardOutput(output.bytes)) {
            printError(error->message());
            return false;
        }
    }
    for (PendingFile& file : pending) {
        if (const auto error = file.commit()) {
            printError(error->message());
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
