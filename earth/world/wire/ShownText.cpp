#include "earth/world/wire/ShownText.h"

#include <cstdint>

namespace vormelin::world {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text that
// encodes a character other than a control; 0 when there is none there.
std::size_t printableSequence(std::string_view text)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(0);
    if (lead >= 0x20 && lead < 0x7f)
        return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0u) != 0x80)
            return 0;
        code = (code << 6) | (byte(k) & 0x3fu);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls
    // (U+0080 … U+009F: U+009B is a terminal's CSI).
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff || code <= 0x9f)
        return 0;
    return length;
}

}  // namespace

std::string shownText(std::string_view text, std::size_t limit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        if (shown.size() >= limit)
            return shown + "...";
        if (text[at] == '\\') {
            shown += "\\\\";
            ++at;
            continue;
        }
        if (const std::size_t length = printableSequence(text.substr(at))) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        const auto value = static_cast<std::uint8_t>(text[at++]);
        shown += "\\x";
        shown += kHex[value >> 4];
        shown += kHex[value & 15];
    }
    return shown;
}

}  // namespace vormelin::world
