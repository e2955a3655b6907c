// joinText: the pieces of a point file line, joined in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vormelin {

// A new text made of the pieces in order; an empty piece adds nothing.
inline std::string joinText(std::initializer_list<std::string_view> pieces)
{
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

}  // namespace vormelin
