#include "files/SystemReason.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#endif

namespace vormelin {

namespace {

std::string errorNumber(std::uint32_t code)
{
    return "error " + std::to_string(code);
}

void trimEnd(std::string& text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
}

#ifdef _WIN32

// FormatMessageW in one language (0: the one Windows chooses for the user).
std::string formatMessage(DWORD code, DWORD languageId)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, languageId, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string utf8;
    if (length > 0 && buffer) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr,
                                             nullptr);
        utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    }
    if (buffer)
        LocalFree(buffer);
    trimEnd(utf8);
    return utf8;
}

#else

// The user's message language with UTF-8 text, made once from the
// environment (LC_ALL, LC_MESSAGES, LANG), whatever the program's own
// setlocale did; null where the user's locale is not installed.
locale_t userMessagesLocale()
{
    static const locale_t made = []() -> locale_t {
        // The texts come in the character set of the locale's LC_CTYPE.
        if (const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
            if (const locale_t both = newlocale(LC_MESSAGES_MASK, "", utf8))
                return both;
            freelocale(utf8);
            return nullptr;
        }
        // No C.UTF-8: the user's own LC_CTYPE, if it is UTF-8.
        const locale_t user = newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
        if (user && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0)
            return user;
        if (user)
            freelocale(user);
        return nullptr;
    }();
    return made;
}

std::string englishText(int code)
{
#ifdef __GLIBC__
    if (const char* text = strerrordesc_np(code))
        return text;
    return {};
#else
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c ? strerror_l(code, c) : std::string();
#endif
}

#endif

}  // namespace

std::string systemReason(std::uint32_t code, ReasonLanguage language)
{
    std::string text;
#ifdef _WIN32
    if (language == ReasonLanguage::User)
        text = formatMessage(code, 0);
    if (text.empty())
        text = formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())  // no English text on this system: its own language, rather than a number
        text = formatMessage(code, 0);
#else
    const int number = static_cast<int>(code);
    if (language == ReasonLanguage::User) {
        if (const locale_t user = userMessagesLocale())
            text = strerror_l(number, user);
    }
    if (text.empty())
        text = englishText(number);
    trimEnd(text);
#endif
    return text.empty() ? errorNumber(code) : text;
}

}  // namespace vormelin
