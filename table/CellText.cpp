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

std::string numberText(double value)
{
    char buffer[32];
    const double magnitude = std::fabs(value);
    const bool plain = value == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    return std::string(buffer, result.ptr);
}

std::string degreesText(double value)
{
    char buffer[400];
    return std::string(buffer, writeDegreesText(buffer, value));
}

namespace {

// "d.ddd": units (below 10^15) of 10^-kDecimals, written in place from the
// last digit, two digits a step.
template <int kDecimals>
char* writeUnits(char* out, std::uint64_t units) noexcept
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    int digits = 1;
    for (std::uint64_t power = 10; digits < 16 && units >= power; power *= 10)
        ++digits;
    char* const end = out + std::max(digits - kDecimals, 1) + 1 + kDecimals;
    char* at = end;
    int left = kDecimals;
    for (; left >= 2; left -= 2, units /= 100) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (units % 100), 2);
    }
    if (left == 1) {
        *--at = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    *--at = '.';
    while (units >= 10) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (units % 100), 2);
        units /= 100;
    }
    if (at > out)
        *--at = static_cast<char>('0' + units);
    return end;
}

// Writes value with kDecimals decimals into out (room for kPlaneTextRoom
// characters) and returns the end. Correctly rounded: the fast path scales
// by 10^kDecimals in floating point and rounds, which can only go wrong when
// the scaled value lies within its own rounding error of a half; those
// values, and any too large for the scaled value to be an exact integer,
// take std::to_chars (several times slower: it works in exact decimals).
template <int kDecimals>
char* formatFixed(char* out, double value) noexcept
{
    static_assert(kDecimals == 3 || kDecimals == 9);
    constexpr double kScale = kDecimals == 3 ? 1e3 : 1e9;  // exact in a double
    const double scaled = value * kScale;
    const double magnitude = std::fabs(scaled);
    if (magnitude < 1e15) {
        const double whole = std::floor(magnitude);
        const double fraction = magnitude - whole;  // exact below 2^52
        if (std::fabs(fraction - 0.5) > magnitude * 4.5e-16 + 1e-300) {
            const auto units = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            if (std::signbit(value))
                *out++ = '-';
            return writeUnits<kDecimals>(out, units);
        }
    }
    return std::to_chars(out, out + kPlaneTextRoom, value, std::chars_format::fixed, kDecimals).ptr;
}

char* formatPlane(char* out, double value) noexcept
{
    return formatFixed<3>(out, value);
}

}  // namespace

void appendPlaneText(std::string& out, double value)
{
    char buffer[kPlaneTextRoom];
    out.append(buffer, formatPlane(buffer, value));
}

char* writePlaneText(char* out, double value) noexcept
{
    return formatPlane(out, value);
}

char* writeDegreesText(char* out, double value) noexcept
{
    // A finite double has at most 309 digits before the point; with the
    // sign, the point and nine decimals that is 320 (kPlaneTextRoom is 400).
    return formatFixed<9>(out, value);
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
    // The common case fast: at most 19 digits with a decimal point and no
    // exponent, whose digits as a whole number m stay below 2^53 and whose
    // decimals k are at most 22. Then m and 10^k are exact doubles and m / 10^k
    // is the correctly rounded value, as from_chars gives it (Clinger).
    {
        std::uint64_t m = 0;
        std::size_t k = i;
        int digits = 0;
        int decimals = 0;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9' && digits < 19) {
            m = m * 10 + static_cast<unsigned>(text[k++] - '0');
            ++digits;
        }
        if (k < text.size() && text[k] == '.') {
            ++k;
            while (k < text.size() && text[k] >= '0' && text[k] <= '9' && digits < 19) {
                m = m * 10 + static_cast<unsigned>(text[k++] - '0');
                ++digits;
                ++decimals;
            }
        }
        const bool more = k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == 'e' || text[k] == 'E');
        if (!more && m < (std::uint64_t{1} << 53) && decimals <= 22) {
            static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const double value = static_cast<double>(m) / kPowers[decimals];
            return {negative ? -value : value, true, k};
        }
    }
    double value = 0;
    const char* first = text.data() + i;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc())
        return {};
    return {negative ? -value : value, true, static_cast<std::size_t>(result.ptr - text.data())};
}

bool numberEndsWithin(std::string_view prefix) noexcept
{
    // The grammar parseNumber and from_chars follow: blanks, a sign, digits
    // with a decimal point, an exponent of a sign and digits. Each part ends
    // at a byte that cannot continue it; that byte must lie within prefix.
    const std::size_t n = prefix.size();
    const auto isDigit = [&](std::size_t k) { return prefix[k] >= '0' && prefix[k] <= '9'; };
    std::size_t i = 0;
    while (i < n && (prefix[i] == ' ' || prefix[i] == '\t'))
        ++i;
    if (i < n && (prefix[i] == '+' || prefix[i] == '-'))
        ++i;
    if (i >= n)
        return false;
    if (!isDigit(i) && !(prefix[i] == '.' && i + 1 < n && isDigit(i + 1)))
        return prefix[i] != '.' || i + 1 < n;  // no number, unless a digit may follow the point
    while (i < n && isDigit(i))
        ++i;
    if (i < n && prefix[i] == '.')
        for (++i; i < n && isDigit(i);)
            ++i;
    if (i >= n)
        return false;
    if (prefix[i] != 'e' && prefix[i] != 'E')
        return true;
    // An exponent counts only with a digit, after its sign if it has one.
    std::size_t k = i + 1;
    if (k < n && (prefix[k] == '+' || prefix[k] == '-'))
        ++k;
    if (k >= n)
        return false;
    if (!isDigit(k))
        return true;
    while (k < n && isDigit(k))
        ++k;
    return k < n;
}

}  // namespace vormelin
