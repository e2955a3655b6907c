// The system's words for why a call failed: an errno value on POSIX systems,
// a Win32 error code on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace vormelin {

enum class ReasonLanguage {
    English,  // as the core and the command-line tool say it, whatever the locale
    User,     // the language of the user's locale (LC_MESSAGES; Windows: the user's UI language)
};

// "No such file or directory", or in a Chinese locale with the C library's
// translations installed "没有那个文件或目录". Where the system has no text in
// the user's language, the English one; where a Windows has no English
// texts installed, its own; where it has none at all, "error 1234". UTF-8,
// without a final full stop or line end.
std::string systemReason(std::uint32_t code, ReasonLanguage language = ReasonLanguage::English);

}  // namespace vormelin
