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
    // Room for this many bytes at once, for a text that grows to about as
    // many (grown step by step, the room may end up half as large again).
    void reserve(std::size_t bytes)
    {
        if (bytes_.size() < bytes)
            bytes_.resize(bytes);
    }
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

    // Room for `most` more bytes at the end, to write a line in place;
    // commit(end) then takes what was written up to end. The room lasts
    // until the next append or room.
    char* room(std::size_t most)
    {
        if (bytes_.size() < used_ + most)
            bytes_.resize(std::max(used_ + most, bytes_.size() + bytes_.size() / 2 + 4096));
        return bytes_.data() + used_;
    }
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - bytes_.data()); }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

}  // namespace vormelin
