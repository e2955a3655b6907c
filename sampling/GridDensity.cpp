#include "sampling/GridDensity.h"

namespace vormelin {

GridDensity& processGridDensity() noexcept
{
    static GridDensity density;
    return density;
}

std::optional<GridDensity> parseGridDensity(std::string_view text) noexcept
{
    constexpr std::string_view times = "×";
    constexpr std::string_view suffix = " 点";
    if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix)
        text.remove_suffix(suffix.size());
    for (const DensityChoice& choice : kDensityChoices) {
        const std::string_view name = choice.name;  // "41x31"
        const std::size_t x = name.find('x');
        const std::string_view across = name.substr(0, x);
        const std::string_view down = name.substr(x + 1);
        for (const std::string_view separator : {std::string_view("x"), std::string_view("X"), times}) {
            if (text.size() == across.size() + separator.size() + down.size() && text.substr(0, across.size()) == across
                && text.substr(across.size(), separator.size()) == separator
                && text.substr(across.size() + separator.size()) == down)
                return choice.density;
        }
    }
    return std::nullopt;
}

}  // namespace vormelin
