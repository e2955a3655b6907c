// joinText: the pieces of a point file line, joined in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vormelin {

// Appends the pieces to out in order; an empty piece adds nothing.
inline void appendJoinedText(std::string& out, std::initializer_list<std::string_view> pieces)
{
    std::size_t size = out.size();
    for (const std::string_view piece : pieces)
        size += piece.size();
    if (size > out.capacity())
        out.reserve(size > out.capacity() * 2 ? size : out.capacity() * 2);
    for (const std::string_view piece : pieces)
        out.append(piece);
}

// A new text made of the pieces in order.
inline std::string joinText(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    appendJoinedText(text, pieces);
    return text;
}

}  // namespace vormelin
