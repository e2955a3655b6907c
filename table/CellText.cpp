#include "table/CellText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace vormelin {

std::string wholeNumberText(std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string realText(double value)
{
    // Fixed notation of the largest double has 309 digits before the point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string degreesText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 9);
    return std::string(buffer, result.ptr);
}

namespace {

// Writes value with three decimals into out (room for 400 characters) and
// returns the end. Correctly rounded: the fast path scales by 1000 in
// floating point and rounds, which can only go wrong when the scaled value
// lies within its own rounding error of a half; those values, and any too
// large for the scaled value to be an exact integer, take std::to_chars.
char* formatPlane(char* out, double value) noexcept
{
    const double scaled = value * 1000;
    const double magnitude = std::fabs(scaled);
    if (magnitude < 1e15) {
        const double whole = std::floor(magnitude);
        const double fraction = magnitude - whole;  // exact below 2^52
        if (std::fabs(fraction - 0.5) > magnitude * 4.5e-16 + 1e-300) {
            auto units = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            char digits[24];
            char* end = std::to_chars(digits, digits + sizeof digits, units).ptr;
            std::size_t count = static_cast<std::size_t>(end - digits);
            if (std::signbit(value))
                *out++ = '-';
            if (count <= 3) {  // 0.xyz
                *out++ = '0';
                *out++ = '.';
                for (std::size_t k = count; k < 3; ++k)
                    *out++ = '0';
                std::memcpy(out, digits, count);
                return out + count;
            }
            std::memcpy(out, digits, count - 3);
            out += count - 3;
            *out++ = '.';
            std::memcpy(out, end - 3, 3);
            return out + 3;
        }
    }
    return std::to_chars(out, out + 400, value, std::chars_format::fixed, 3).ptr;
}

}  // namespace

void appendPlaneText(std::string& out, double value)
{
    char buffer[400];
    out.append(buffer, formatPlane(buffer, value));
}

std::string planeText(double value)
{
    std::string text;
    appendPlaneText(text, value);
    return text;
}

ParsedNumber parseNumber(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars would also take "inf" and "nan"; only digits start a number.
    const auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (!isDigit(i) && !(i < text.size() && text[i] == '.' && isDigit(i + 1)))
        return {};
    double value = 0;
    const char* first = text.data() + i;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc())
        return {};
    return {negative ? -value : value, true, static_cast<std::size_t>(result.ptr - text.data())};
}

}  // namespace vormelin
