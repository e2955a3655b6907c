// vormelin-cli's command line on any argument vector (the input split at NUL
// bytes), read by the program's own parser: the commands' CLI11
// declarations, the empty-value split, the strict parsing of every value and
// the checks between options. The commands are not run. Usage errors are the
// expected outcome of most inputs; an exception that escapes, a status other
// than 0 or 2, or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/CommandLine.h"

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "cli_arguments_fuzz: %s\n", what);
        std::abort();
    }
}

bool plainDigits(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vormelin::cli;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t from = 0; from < input.size();) {
        const std::size_t nul = input.find('\0', from);
        const std::size_t end = nul == std::string_view::npos ? input.size() : nul;
        args.emplace_back(input.substr(from, end - from));
        from = end + 1;
    }

    // The strict number parsers under every value.
    for (const std::string& arg : args) {
        const auto number = parseStrictNumber(arg);
        const auto integer = parseStrictInteger(arg);
        if (integer)
            check(number && *number == *integer, "a whole integer that is not the same whole number");
        if (plainDigits(arg))
            check(integer && *integer == std::stoi(arg), "plain digits not read as their integer");
    }

    // Help, the version and usage errors go nowhere.
    std::ostream nowhere(nullptr);
    CommandLine commandLine;
    const auto parsed = commandLine.parse(args, nowhere, nowhere);
    if (parsed)
        check(*parsed != nullptr, "a parse that chose no command");
    else
        check(parsed.error().status == kSuccess || parsed.error().status == kUsage,
              "a parse that ended with a status other than 0 or 2");
    return 0;
}
