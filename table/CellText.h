// The conversions between numbers and cell texts, the same everywhere in the
// program and independent of the process locale: a German or French locale
// never turns "30.5" into "30,5" or misreads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vormelin {

// A whole number, plain: "1", "4941", "-3".
std::string wholeNumberText(std::int64_t value);

// The default real-to-text conversion: the shortest plain decimal that reads
// back as the same double, never in exponent form ("30.5", "114.25", "22").
std::string realText(double value);

// A number as a message quotes it: the shortest text that reads back as the
// same double, plain from 0.0001 up to 1e15 ("30.5", "0.001", "10000000"),
// beyond in exponent form ("1e-300", "1e+308"), so that a message never
// spells out hundreds of digits; at most 24 characters.
std::string numberText(double value);

// Sampled latitudes and longitudes: exactly nine digits after the decimal
// point (1e-9 degree is about 0.1 mm on the ground), correctly rounded
// ("30.000000000", "114.300000000"). Sampled altitudes take planeText: three
// decimals, a millimetre.
std::string degreesText(double value);
// Writes degreesText(value) at out, which has room for kPlaneTextRoom
// characters, and returns the end.
char* writeDegreesText(char* out, double value) noexcept;

// The plane-value format: exactly three digits after the decimal point,
// correctly rounded, no thousands separators ("3320151.288", "50.000").
std::string planeText(double value);

// Appends planeText(value) to out without a temporary.
void appendPlaneText(std::string& out, double value);

// Writes planeText(value) at out, which has room for kPlaneTextRoom
// characters, and returns the end: for texts built in place.
constexpr std::size_t kPlaneTextRoom = 400;  // the largest double has 309 digits
char* writePlaneText(char* out, double value) noexcept;

struct ParsedNumber {
    double value = 0;
    bool hadNumber = false;  // false: the text held no number and value is 0
    std::size_t end = 0;     // where the number ends in the text (0 without one)
};

// The decimal text-to-number conversion: optional leading blanks (space or
// tab), an optional sign, digits with an optional decimal point and an
// optional exponent; whatever follows the number is ignored. A text with no
// number, or one whose value does not fit a double, reads as 0 with
// hadNumber false.
ParsedNumber parseNumber(std::string_view text) noexcept;

// Whether parseNumber reads every text that begins with prefix as it reads
// prefix: the number (or that there is none) ends, and what ends it is seen,
// within prefix. Then a reader that keeps only the first bytes of a long
// cell reads it as the whole cell.
bool numberEndsWithin(std::string_view prefix) noexcept;

}  // namespace vormelin
