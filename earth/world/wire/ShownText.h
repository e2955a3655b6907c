// Text from elsewhere (a server's answer, a file, a library's reason) as a
// message shows it: bytes that would act on a terminal instead of showing
// (C0 and C1 controls, DEL, escape sequences), and bytes that are not
// UTF-8, written as \xNN; a backslash as \\, so that the escapes read back
// unambiguously; and cut to a bounded length, so that a hostile answer
// cannot fill the screen. UTF-8 as in RFC 3629 §4.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vormelin::world {

inline constexpr std::size_t kShownBytes = 200;

// At most `limit` bytes of text, escaped, then "..." when there was more.
std::string shownText(std::string_view text, std::size_t limit = kShownBytes);

}  // namespace vormelin::world
