// The two languages Vormelin's programs speak. Which one under a locale:
// English for a locale whose language is English ("en_US.UTF-8", "en-GB",
// "en"), Chinese for every other one, the "C" locale and an empty name too
// (its users are Chinese surveyors). The desktop program and the terrain
// viewer both follow this one rule, and fill their messages' places alike.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vormelin {

constexpr bool localeSpeaksEnglish(std::string_view localeName) noexcept
{
    if (localeName.size() < 2 || (localeName[0] != 'e' && localeName[0] != 'E')
        || (localeName[1] != 'n' && localeName[1] != 'N'))
        return false;
    if (localeName.size() == 2)
        return true;
    const char next = localeName[2];
    return next == '_' || next == '-' || next == '.' || next == '@';
}

// The pattern with {0}, {1}, ... replaced by the values, in the order each
// language puts them.
inline std::string fillPlaces(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0'
            && static_cast<std::size_t>(pattern[i + 1] - '0') < values.size()) {
            out += values.begin()[pattern[i + 1] - '0'];
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace vormelin
