// vormelin-cli's argument parsing on any argument vector (the input split at
// NUL bytes): the option scan every command makes, and the strict number
// parsing of option values and coordinates. Usage errors are the expected
// outcome of most inputs; anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/CliSupport.h"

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
    Arguments args;
    for (std::size_t from = 0; from <= input.size();) {
        const std::size_t nul = input.find('\0', from);
        const std::size_t end = nul == std::string_view::npos ? input.size() : nul;
        args.push_back(input.substr(from, end - from));
        from = end + 1;
    }

    for (const std::string_view arg : args) {
        const auto number = parseStrictNumber(arg);
        const auto integer = parseStrictInteger(arg);
        if (integer)
            check(number && *number == *integer, "a whole integer that is not the same whole number");
        if (plainDigits(arg))
            check(integer && *integer == std::stoi(std::string(arg)), "plain digits not read as their integer");
    }

    // The convert command's scan: options with values, the rest positional.
    std::string cass, mapgis, plane, zone;
    try {
        for (std::size_t i = 0; i < args.size();) {
            const std::size_t before = i;
            if (takeOption(args, i, "--cass", cass) || takeOption(args, i, "--mapgis", mapgis)
                || takeOption(args, i, "--plane", plane) || takeOption(args, i, "--zone", zone)) {
                check(i == before + 1 || i == before + 2, "an option took other than one or two arguments");
                check(i <= args.size(), "an option ran past the arguments");
                continue;
            }
            ++i;
        }
    } catch (const UsageError& error) {
        check(!error.message.empty(), "a usage error without a message");
    }
    return 0;
}
