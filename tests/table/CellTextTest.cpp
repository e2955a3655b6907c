#include "table/CellText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cmath>
#include <limits>
#include <locale>
#include <random>

namespace vormelin {
namespace {

TEST(CellText, RealTextIsShortestPlainDecimalThatReadsBack)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {30.5, "30.5"}, {114.25, "114.25"}, {22, "22"}, {-0.001, "-0.001"},
        {1e21, "1000000000000000000000"}, {1.5e-7, "0.00000015"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(realText(c.value), c.text) << c.value;

    // Sampled degrees: nine decimals, correctly rounded, never exponent form.
    const Case degrees9[] = {
        {30, "30.000000000"}, {114.3, "114.300000000"},
        {29.0666666666666667, "29.066666667"}, {-179.9999999996, "-180.000000000"},
    };
    for (const Case& c : degrees9)
        EXPECT_EQ(degreesText(c.value), c.text) << c.value;

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> degrees(-180, 180);
    for (int k = 0; k < 10000; ++k) {
        const double value = degrees(random);
        const std::string text = realText(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
        EXPECT_EQ(parseNumber(text).value, value) << text;
    }
}

// Messages quote numbers the user gave, which may be anything a double holds:
// the text stays short and reads back as the same number.
TEST(CellText, NumberTextIsShortAndReadsBack)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {30.5, "30.5"}, {0, "0"}, {-0.001, "-0.001"}, {0.0001, "0.0001"}, {10000000, "10000000"},
        {999999999999999, "999999999999999"}, {1e15, "1e+15"}, {0.00009, "9e-05"}, {1e-300, "1e-300"},
        {1e308, "1e+308"}, {-1.5e300, "-1.5e+300"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberText(c.value), c.text) << c.value;
    for (const double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::min(), 123456.78901234567, 1.0 / 3}) {
        const std::string text = numberText(value);
        EXPECT_LE(text.size(), 24u) << text;
        EXPECT_EQ(parseNumber(text).value, value) << text;
    }
}

TEST(CellText, PlaneTextHasThreeCorrectlyRoundedDecimals)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {50, "50.000"}, {43.21875, "43.219"}, {38528945.9507066, "38528945.951"}, {1234567890.1234, "1234567890.123"},
        {-2596488.7484, "-2596488.748"}, {0.0005000000000000001, "0.001"}, {2.0004999, "2.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planeText(c.value), c.text) << c.value;
}

TEST(CellText, FixedTextsAgreeWithToCharsEverywhere)
{
    // std::to_chars rounds the exact binary value; the plane format (three
    // decimals) and the degrees format (nine) must give the same text for
    // every double, ties and near-ties included.
    struct Format {
        int decimals;
        std::string (*text)(double);
        double range;  // of the uniform values
    };
    for (const Format& format : {Format{3, planeText, 6e7}, Format{9, degreesText, 400}}) {
        const double unit = std::pow(10.0, -format.decimals);
        std::mt19937_64 random(11);
        const auto reference = [&](double value) {
            char buffer[400];
            return std::string(
                buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, format.decimals).ptr);
        };
        for (int k = 0; k < 300000; ++k) {
            double value = 0;
            switch (k % 4) {
            case 0: value = std::uniform_real_distribution<double>(-format.range, format.range)(random); break;
            case 1:  // near the half of a last decimal
                value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000000000) - 1000000000000)
                        * (format.range / 1e12) + unit / 2;
                break;
            case 2: value = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)); break;
            default: value = static_cast<double>(random() % 200000000) * (unit / 2) * 1000; break;  // exact halves
            }
            ASSERT_EQ(format.text(value), reference(value)) << format.decimals << " decimals: " << value;
            ASSERT_EQ(format.text(-value), reference(-value)) << format.decimals << " decimals: " << -value;
        }
        for (const double value : {0.0, -0.0, unit / 2, -unit / 2, 3 * unit / 2, 1e15, 999999999999.9995, 1e300,
                                   std::numeric_limits<double>::denorm_min(), 30.0000000005, 113.5000000015})
            EXPECT_EQ(format.text(value), reference(value)) << format.decimals << " decimals: " << value;
    }
}

TEST(CellText, ParseNumberReadsDecimalsAndFlagsTextWithoutOne)
{
    struct Case {
        const char* text;
        double value;
        bool hadNumber;
    };
    const Case cases[] = {
        {"30.5", 30.5, true},      {"  -10", -10, true},   {"\t+7.25", 7.25, true}, {"114.3abc", 114.3, true},
        {".5", 0.5, true},         {"1e3", 1000, true},    {"30,5", 30, true},      {"", 0, false},
        {"abc", 0, false},         {"-", 0, false},        {".", 0, false},         {"nan", 0, false},
        {"inf", 0, false},         {"1e999", 0, false},    {"\xb5\xe3", 0, false},  {" \r\n5", 0, false},
    };
    for (const Case& c : cases) {
        const ParsedNumber number = parseNumber(c.text);
        EXPECT_EQ(number.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(number.hadNumber, c.hadNumber) << '"' << c.text << '"';
    }
}

TEST(CellText, ParseNumberReadsDecimalsExactlyAsFromChars)
{
    // Decimals of every length around the shortcut's limits (15 to 19
    // digits, 2^53, 22 decimals), with leading zeros, signs and what may
    // follow a number: each reads as std::from_chars reads it, to the bit,
    // and ends where it ends.
    std::mt19937_64 random(53);
    for (int round = 0; round < 200000; ++round) {
        std::string text = round % 3 == 0 ? "-" : "";
        const int whole = static_cast<int>(random() % 12);
        const int fraction = static_cast<int>(random() % 26) - 2;
        for (int d = 0; d < whole; ++d)
            text += static_cast<char>('0' + (d == 0 && round % 5 == 0 ? 0 : random() % 10));
        if (fraction >= 0 && whole + fraction > 0) {
            text += '.';
            for (int d = 0; d < fraction; ++d)
                text += static_cast<char>('0' + random() % 10);
        }
        if (whole + std::max(fraction, 0) == 0)
            text += '7';
        const char* tails[] = {"", ",", "e", "e5", "E-3", "x", "\r\n"};
        text += tails[random() % 7];

        const std::string_view unsigned_ = std::string_view(text).substr(text[0] == '-' ? 1 : 0);
        double expected = 0;
        const auto reference = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
        const ParsedNumber number = parseNumber(text);
        ASSERT_EQ(number.hadNumber, reference.ec == std::errc()) << text;
        if (!number.hadNumber)
            continue;
        if (text[0] == '-')
            expected = -expected;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(number.value), std::bit_cast<std::uint64_t>(expected)) << text;
        ASSERT_EQ(number.end, static_cast<std::size_t>(reference.ptr - text.data())) << text;
    }
}

// Switches the C and C++ locales to German (decimal comma), compiling the
// locale into a temporary folder when the system has none installed.
bool useGermanLocale()
{
    const auto tryIt = [] { return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; };
    if (!tryIt()) {
        const std::string folder = ::testing::TempDir() + "vormelin-locales";
        const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder
            + "/de_DE.utf8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
        setenv("LOCPATH", folder.c_str(), 1);
        if (!tryIt())
            return false;
    }
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));  // sets the C locale too
    } catch (const std::runtime_error&) {
        return false;
    }
    return std::string(std::localeconv()->decimal_point) == ",";
}

TEST(CellText, ANumberEndsWithinAPrefixWhenNothingAfterItCanChangeIt)
{
    struct Case {
        const char* prefix;
        bool ends;
    };
    const Case cases[] = {
        {"30.5x", true}, {"30.5", false}, {"  -114.25 ", true}, {"1e5,", true}, {"1e", false}, {"1e+", false},
        {"1e+x", true}, {"1ex", true}, {"1e+5", false}, {"     ", false}, {"+", false}, {"-.", false},
        {"-.x", true}, {"x", true}, {"", false}, {"..", true}, {"0000", false}, {"5.", false}, {"5.;", true},
        {"nan", true}, {"inf1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberEndsWithin(c.prefix), c.ends) << c.prefix;

    // Where it says so, any text that goes on reads as the prefix does.
    std::mt19937 random(3);
    const std::string alphabet = "0123456789.eE+- \tx";
    for (int round = 0; round < 20000; ++round) {
        std::string prefix;
        for (std::size_t k = random() % 12; k > 0; --k)
            prefix += alphabet[random() % alphabet.size()];
        if (!numberEndsWithin(prefix))
            continue;
        const ParsedNumber alone = parseNumber(prefix);
        for (const std::string more : {"0", "5e9", "e-3", ".5", "+1", " ", "9999999999999999999999"}) {
            const ParsedNumber longer = parseNumber(prefix + more);
            ASSERT_EQ(longer.hadNumber, alone.hadNumber) << prefix << " + " << more;
            ASSERT_EQ(longer.value, alone.value) << prefix << " + " << more;
        }
    }
}

TEST(CellText, ConversionsIgnoreTheProcessLocale)
{
    if (!useGermanLocale())
        GTEST_SKIP() << "no German locale on this machine";
    char check[32];
    std::snprintf(check, sizeof check, "%.1f", 30.5);
    ASSERT_STREQ(check, "30,5");  // the locale really is in force

    EXPECT_EQ(realText(30.5), "30.5");
    EXPECT_EQ(planeText(1234567.5), "1234567.500");
    EXPECT_EQ(parseNumber("30.5").value, 30.5);
    EXPECT_EQ(wholeNumberText(1234567), "1234567");
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
}

}  // namespace
}  // namespace vormelin
