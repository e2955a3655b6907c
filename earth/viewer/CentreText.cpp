#include "earth/viewer/CentreText.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "table/CellText.h"

namespace vormelin::earth {
namespace {

enum class Mark { none, degrees, minutes, seconds };

// A number with the mark written after it, or a hemisphere letter.
struct Token {
    double value = 0;
    Mark mark = Mark::none;
    char hemisphere = 0;  // 'N', 'S', 'E' or 'W' for a letter
    bool negative = false;
};

struct Angle {
    std::vector<Token> numbers;
    char hemisphere = 0;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view what)
{
    return text.substr(at, what.size()) == what;
}

// The text as tokens and commas (hemisphere 0, mark none, value NaN); nullopt
// for anything else in it.
std::optional<std::vector<Token>> tokens(std::string_view text)
{
    struct Spelling {
        std::string_view text;
        int what;  // 0 blank, 1 comma, 2 degrees, 3 minutes, 4 seconds
    };
    static constexpr Spelling kSpellings[] = {
        {" ", 0}, {"\t", 0}, {"\u3000", 0}, {",", 1}, {"\uFF0C", 1}, {"\u00B0", 2}, {"\u00BA", 2},
        {"'", 3}, {"\u2032", 3}, {"\u2019", 3}, {"\"", 4}, {"\u2033", 4}, {"\u201D", 4}, {"''", 4},
    };
    std::vector<Token> found;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') {
            std::size_t end = at + 1;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
                ++end;
            const std::string_view digits = text.substr(at, end - at);
            const ParsedNumber number = parseNumber(digits);
            if (!number.hadNumber || number.end != digits.size() || !std::isfinite(number.value))
                return std::nullopt;
            found.push_back({number.value, Mark::none, 0, c == '-'});
            at = end;
            continue;
        }
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (upper == 'N' || upper == 'S' || upper == 'E' || upper == 'W') {
            found.push_back({0, Mark::none, upper, false});
            ++at;
            continue;
        }
        // The longest spelling that fits ('' before ').
        const Spelling* matched = nullptr;
        for (const Spelling& spelling : kSpellings)
            if (startsWith(text, at, spelling.text) && (!matched || spelling.text.size() > matched->text.size()))
                matched = &spelling;
        if (!matched)
            return std::nullopt;
        at += matched->text.size();
        if (matched->what == 1) {
            found.push_back({NAN, Mark::none, 0, false});
        } else if (matched->what >= 2) {
            if (found.empty() || found.back().hemisphere || std::isnan(found.back().value)
                || found.back().mark != Mark::none)
                return std::nullopt;
            found.back().mark = matched->what == 2 ? Mark::degrees : matched->what == 3 ? Mark::minutes : Mark::seconds;
        }
    }
    return found;
}

// Parts the tokens into angles: at a comma, at a hemisphere letter, at a
// degree mark after a number of the angle; failing all of these, 2, 4 or 6
// plain numbers half and half.
std::optional<std::vector<Angle>> angles(const std::vector<Token>& found)
{
    std::vector<Angle> parted(1);
    const bool lettersFirst = !found.empty() && found.front().hemisphere;
    bool split = false;
    bool closedByLetter = false;  // the angle before was ended by its letter
    for (const Token& token : found) {
        Angle& current = parted.back();
        const bool afterLetter = std::exchange(closedByLetter, false);
        if (std::isnan(token.value)) {  // a comma
            if (afterLetter && current.numbers.empty() && !current.hemisphere)
                continue;  // "49°36′36″N, 6°7′48″E"
            if (current.numbers.empty())
                return std::nullopt;
            parted.emplace_back();
            split = true;
        } else if (token.hemisphere) {
            if (lettersFirst) {
                if (!current.numbers.empty() || current.hemisphere)
                    parted.emplace_back();
                parted.back().hemisphere = token.hemisphere;
            } else {
                if (current.numbers.empty() || current.hemisphere)
                    return std::nullopt;
                current.hemisphere = token.hemisphere;
                parted.emplace_back();
                closedByLetter = true;
            }
            split = true;
        } else {
            if (token.mark == Mark::degrees && !current.numbers.empty() && !lettersFirst) {
                parted.emplace_back();
                split = true;
            }
            parted.back().numbers.push_back(token);
        }
    }
    if (parted.back().numbers.empty() && !parted.back().hemisphere && parted.size() > 1)
        parted.pop_back();
    if (!split && parted.size() == 1) {
        const std::vector<Token> numbers = parted.front().numbers;
        const std::size_t half = numbers.size() / 2;
        if (numbers.size() != 2 && numbers.size() != 4 && numbers.size() != 6)
            return std::nullopt;
        parted = {Angle{{numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(half)}, 0},
                  Angle{{numbers.begin() + static_cast<std::ptrdiff_t>(half), numbers.end()}, 0}};
    }
    if (parted.size() != 2)
        return std::nullopt;
    return parted;
}

// Degrees of one angle, signed by its hemisphere.
std::optional<double> degreesOf(const Angle& angle)
{
    const std::vector<Token>& numbers = angle.numbers;
    if (numbers.empty() || numbers.size() > 3)
        return std::nullopt;
    // Marks, where written, in their order: degrees, minutes, seconds.
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const Mark expected = k == 0 ? Mark::degrees : k == 1 ? Mark::minutes : Mark::seconds;
        if (numbers[k].mark != Mark::none && numbers[k].mark != expected)
            return std::nullopt;
        if (k > 0 && (numbers[k].negative || numbers[k].value >= 60))
            return std::nullopt;
    }
    const double whole = std::fabs(numbers[0].value);
    if (numbers.size() > 1 && whole != std::floor(whole))
        return std::nullopt;
    if (numbers.size() > 2 && numbers[1].value != std::floor(numbers[1].value))
        return std::nullopt;
    double degrees = whole;
    if (numbers.size() > 1)
        degrees += numbers[1].value / 60;
    if (numbers.size() > 2)
        degrees += numbers[2].value / 3600;
    if (angle.hemisphere) {
        if (numbers[0].negative || numbers[0].value < 0)
            return std::nullopt;
        return angle.hemisphere == 'S' || angle.hemisphere == 'W' ? -degrees : degrees;
    }
    return numbers[0].negative ? -degrees : degrees;
}

}  // namespace

std::optional<GeodeticPoint> parseCentre(std::string_view text)
{
    const std::optional<std::vector<Token>> found = tokens(text);
    if (!found)
        return std::nullopt;
    std::optional<std::vector<Angle>> parted = angles(*found);
    if (!parted)
        return std::nullopt;
    Angle first = (*parted)[0];
    Angle second = (*parted)[1];
    const auto isLongitude = [](char h) { return h == 'E' || h == 'W'; };
    const auto isLatitude = [](char h) { return h == 'N' || h == 'S'; };
    if (isLongitude(first.hemisphere) && (isLatitude(second.hemisphere) || !second.hemisphere))
        std::swap(first, second);
    if (isLongitude(first.hemisphere) || isLatitude(second.hemisphere))
        return std::nullopt;
    const std::optional<double> latitude = degreesOf(first);
    const std::optional<double> longitude = degreesOf(second);
    if (!latitude || !longitude)
        return std::nullopt;
    return GeodeticPoint{*latitude, *longitude};
}

}  // namespace vormelin::earth
