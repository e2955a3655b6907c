#include "files/SystemReason.h"

#include "files/detail/SystemCalls.h"

namespace vormelin {

void files::sys::trimReason(std::string& text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
}

std::string systemReason(std::uint32_t code, ReasonLanguage language)
{
    std::string text = files::sys::reasonText(code, language);
    files::sys::trimReason(text);
    return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace vormelin
