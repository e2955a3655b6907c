// The three-decimal plane texts against std::to_chars, which rounds
// correctly by construction: any double, and above all those a few units in
// the last place from a half of the third decimal, where a shortcut through
// scaling by 1000 is most likely to round the wrong way.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table/CellText.h"

namespace {

std::string reference(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

void compare(double value)
{
    std::string text = "x";  // appends after what is there
    vormelin::appendPlaneText(text, value);
    const std::string expected = "x" + reference(value);
    if (text != expected || vormelin::planeText(value) != reference(value)) {
        std::fprintf(stderr, "plane_text_fuzz: %.17g gives \"%s\", not \"%s\"\n", value, text.c_str() + 1,
                     expected.c_str() + 1);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    std::uint64_t bits;
    std::memcpy(&bits, data + 1, sizeof bits);
    if (data[0] & 1) {
        // Any bit pattern: infinities and NaNs included.
        double value;
        std::memcpy(&value, &bits, sizeof value);
        compare(value);
        return 0;
    }
    // A half of the third decimal, (k + 0.5) / 1000 for k of up to 2^52 and
    // either sign, then nudged by up to ±7 units in the last place.
    const auto k = static_cast<double>(bits & ((std::uint64_t{1} << 52) - 1) >> ((data[0] >> 1) & 31));
    double value = (k + 0.5) / 1000;
    if (bits >> 63)
        value = -value;
    const int units = static_cast<int>(((data[0] >> 6) & 3) | (((bits >> 53) & 1) << 2));
    const int nudge = (bits >> 52) & 1 ? units : -units;
    for (int step = 0; step < std::abs(nudge); ++step)
        value = std::nextafter(value, nudge > 0 ? INFINITY : -INFINITY);
    compare(value);
    return 0;
}
