// Which language a program of Vormelin speaks under a locale: English for a
// locale whose language is English ("en_US.UTF-8", "en-GB", "en"), Chinese
// for every other one, the "C" locale and an empty name too (its users are
// Chinese surveyors). The desktop program and the terrain viewer both
// follow this one rule.
#pragma once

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

}  // namespace vormelin
