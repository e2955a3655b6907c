// A block's output text, for the streams' blocks: lines appended piece by
// piece into storage that is reused from block to block.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vormelin {

// A block's output text. Its string is kept at least as long as the text,
// so that a line is copied in without the string first filling the room
// with zeros.
class BlockText {
public:
    void clear() noexcept { used_ = 0; }
    bool empty() const noexcept { return used_ == 0; }
    std::string_view view() const noexcept { return {bytes_.data(), used_}; }

    // Appends the pieces of a line, one after the other.
    template <std::size_t N>
    void append(const std::array<std::string_view, N>& pieces)
    {
        std::size_t size = 0;
        for (const std::string_view piece : pieces)
            size += piece.size();
        if (bytes_.size() < used_ + size)
            bytes_.resize(std::max(used_ + size, bytes_.size() + bytes_.size() / 2 + 4096));
        char* to = bytes_.data() + used_;
        for (const std::string_view piece : pieces) {
            if (piece.empty())
                continue;  // an empty cell may have no bytes to point at
            std::memcpy(to, piece.data(), piece.size());
            to += piece.size();
        }
        used_ += size;
    }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

}  // namespace vormelin
