#include "cli/CliSupport.h"

#include <cstdio>

#include "files/FileTarget.h"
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

namespace {

std::filesystem::path pathOf(std::string_view name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::vector<RunFile> runFiles(const std::vector<std::string>& names)
{
    std::vector<RunFile> files;
    for (const std::string& name : names)
        files.push_back(name == "-" ? RunFile::standardStream() : RunFile::named(pathOf(name)));
    return files;
}

}  // namespace

bool checkRunFiles(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
{
    const Result<void, FileError> apart = checkOutputsApart(runFiles(inputs), runFiles(outputs));
    if (!apart)
        printError(apart.error().message());
    return static_cast<bool>(apart);
}

bool writeOutputs(std::vector<Output> outputs)
{
    std::vector<PendingFile> pending;
    for (Output& output : outputs) {
        Result<PendingFile, FileError> created =
            output.name == "-" ? PendingFile::standardOutput() : PendingFile::create(pathOf(output.name));
        Result<void, FileError> written = created ? created->appendOwned(std::move(output.bytes))
                                                  : Result<void, FileError>(fail(created.error()));
        if (written)
            written = created->finish();
        if (!written) {
            printError(written.error().message());
            return false;
        }
        pending.push_back(std::move(*created));
    }
    if (const auto committed = commitAll(pending); !committed) {
        printError(committed.error().message());
        return false;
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

void printWarning(std::string_view message)
{
    std::fprintf(stderr, "vormelin-cli: warning: %.*s\n", static_cast<int>(message.size()), message.data());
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
