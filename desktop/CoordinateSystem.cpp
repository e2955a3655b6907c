#include "desktop/CoordinateSystem.h"

#include <cmath>
#include <vector>

#include "geodesy/CollectionRows.h"
#include "table/CellText.h"

namespace vormelin {

bool DesktopSystem::isDefault() const noexcept
{
    return choice == SystemChoice{} && !heightOffset && numbering == PointNumbering::renumber;
}

namespace {

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A whole field as one finite number, read as the command line reads its
// options' numbers (parseNumber, to its end).
std::optional<double> fieldNumber(std::string_view text) noexcept
{
    text = trimmed(text);
    const ParsedNumber number = parseNumber(text);
    if (text.empty() || !number.hadNumber || number.end != text.size() || !std::isfinite(number.value))
        return std::nullopt;
    return number.value;
}

// Numbers separated by commas ("，" too), or by blanks where there is no
// comma: exactly count of them.
std::optional<std::vector<double>> fieldNumbers(std::string text, std::size_t count)
{
    for (std::size_t at; (at = text.find("，")) != std::string::npos;)
        text.replace(at, std::string_view("，").size(), ",");
    const char separator = text.find(',') != std::string::npos ? ',' : ' ';
    if (separator == ' ')
        for (char& c : text)
            if (c == '\t')
                c = ' ';
    std::vector<double> numbers;
    std::string_view rest = trimmed(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find(separator);
        const std::string_view part = rest.substr(0, end);
        if (!(separator == ' ' && part.empty())) {
            const auto number = fieldNumber(part);
            if (!number)
                return std::nullopt;
            numbers.push_back(*number);
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
        if (rest.empty())
            return std::nullopt;  // a list that ends with its separator
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

using Field = SystemFormError::Field;

Failure<SystemFormError> badField(Field field, const std::string& text)
{
    return fail(SystemFormError{field, text, std::nullopt});
}

}  // namespace

Result<DesktopSystem, SystemFormError> readSystemForm(const SystemForm& form)
{
    DesktopSystem system;
    SystemChoice& c = system.choice;
    c.definition = std::string(trimmed(form.definition));
    if (form.datum > 0 && form.datum < static_cast<int>(knownDatums().size()))
        c.datum = knownDatums()[static_cast<std::size_t>(form.datum)].datum;
    if (form.sixDegree)
        c.zoneWidth = 6;
    if (form.zoneMode == SystemForm::ZoneMode::fixedZone) {
        const auto zone = fieldNumber(form.zone);
        if (!zone || *zone != std::floor(*zone) || std::fabs(*zone) > 1000)
            return badField(Field::zone, form.zone);
        c.zone = static_cast<int>(*zone);
    } else if (form.zoneMode == SystemForm::ZoneMode::centralMeridian) {
        const auto meridian = fieldNumber(form.centralMeridian);
        if (!meridian)
            return badField(Field::centralMeridian, form.centralMeridian);
        c.centralMeridian = meridian;
    }
    c.zonePrefix = form.zonePrefix;
    const auto optionalNumber = [](const std::string& text, Field field,
                                   std::optional<double>& into) -> std::optional<SystemFormError> {
        if (trimmed(text).empty())
            return std::nullopt;
        into = fieldNumber(text);
        if (!into)
            return SystemFormError{field, text, std::nullopt};
        return std::nullopt;
    };
    if (auto error = optionalNumber(form.projectionHeight, Field::projectionHeight, c.projectionHeight))
        return fail(std::move(*error));
    if (auto error = optionalNumber(form.projectionLatitude, Field::projectionLatitude, c.projectionLatitude))
        return fail(std::move(*error));
    if (auto error = optionalNumber(form.heightOffset, Field::heightOffset, system.heightOffset))
        return fail(std::move(*error));
    if (!trimmed(form.four).empty()) {
        const auto n = fieldNumbers(form.four, 4);
        if (!n)
            return badField(Field::four, form.four);
        c.planeTransform = FourParameters{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
    }
    if (!trimmed(form.seven).empty()) {
        const auto n = fieldNumbers(form.seven, 7);
        if (!n)
            return badField(Field::seven, form.seven);
        c.helmert = SevenParameters{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5], (*n)[6],
                                    RotationConvention::positionVector};
        // The convention goes with the parameters, as --helmert-convention
        // goes with --helmert.
        if (form.convention == 1)
            c.convention = RotationConvention::coordinateFrame;
    }
    system.numbering = form.keepNumbers ? PointNumbering::keep : PointNumbering::renumber;
    if (system.heightOffset && !(std::fabs(*system.heightOffset) <= kElevationLimit))
        return badField(Field::heightOffset, form.heightOffset);
    auto checked = checkSystemChoice(c, SystemUse::convert);
    if (!checked)
        return fail(SystemFormError{Field::none, {}, std::move(checked.error())});
    return system;
}

namespace {

constexpr const char* kGroup = "CoordinateSystem/";

std::string key(const char* name)
{
    return std::string(kGroup) + name;
}

int readInt(const SettingsStore& settings, const char* name, int fallback, int lowest, int highest)
{
    const auto text = settings.read(key(name));
    if (!text)
        return fallback;
    const auto number = fieldNumber(*text);
    if (!number || *number != std::floor(*number) || *number < lowest || *number > highest)
        return fallback;
    return static_cast<int>(*number);
}

std::string readText(const SettingsStore& settings, const char* name)
{
    return settings.read(key(name)).value_or(std::string());
}

}  // namespace

SystemForm loadSystemForm(const SettingsStore& settings)
{
    SystemForm form;
    form.datum = readInt(settings, "Datum", 0, 0, static_cast<int>(knownDatums().size()) - 1);
    form.sixDegree = readInt(settings, "ZoneWidth", 3, 3, 6) == 6;
    form.zoneMode = static_cast<SystemForm::ZoneMode>(readInt(settings, "ZoneMode", 0, 0, 2));
    form.zone = readText(settings, "Zone");
    form.centralMeridian = readText(settings, "CentralMeridian");
    form.zonePrefix = readInt(settings, "ZonePrefix", 1, 0, 1) == 1;
    form.projectionHeight = readText(settings, "ProjectionHeight");
    form.projectionLatitude = readText(settings, "ProjectionLatitude");
    form.four = readText(settings, "FourParameters");
    form.seven = readText(settings, "SevenParameters");
    form.convention = readInt(settings, "Convention", 0, 0, 1);
    form.definition = readText(settings, "Definition");
    form.heightOffset = readText(settings, "HeightOffset");
    form.keepNumbers = readInt(settings, "KeepNumbers", 0, 0, 1) == 1;
    return form;
}

void saveSystemForm(SettingsStore& settings, const SystemForm& form)
{
    settings.write(key("Datum"), wholeNumberText(form.datum));
    settings.write(key("ZoneWidth"), form.sixDegree ? "6" : "3");
    settings.write(key("ZoneMode"), wholeNumberText(static_cast<int>(form.zoneMode)));
    settings.write(key("Zone"), form.zone);
    settings.write(key("CentralMeridian"), form.centralMeridian);
    settings.write(key("ZonePrefix"), form.zonePrefix ? "1" : "0");
    settings.write(key("ProjectionHeight"), form.projectionHeight);
    settings.write(key("ProjectionLatitude"), form.projectionLatitude);
    settings.write(key("FourParameters"), form.four);
    settings.write(key("SevenParameters"), form.seven);
    settings.write(key("Convention"), wholeNumberText(form.convention));
    settings.write(key("Definition"), form.definition);
    settings.write(key("HeightOffset"), form.heightOffset);
    settings.write(key("KeepNumbers"), form.keepNumbers ? "1" : "0");
}

DesktopSystem loadDesktopSystem(const SettingsStore& settings)
{
    auto system = readSystemForm(loadSystemForm(settings));
    return system ? std::move(*system) : DesktopSystem{};
}

double collectionMeanLatitude(const PointTable& collection)
{
    double sum = 0;
    std::int64_t count = 0;
    for (int r = 0; r < collection.rowCount(); ++r) {
        const ParsedNumber latitude = parseNumber(collection.cellView(r, 1));
        if (latitude.hadNumber && std::fabs(latitude.value) < 90) {
            sum += latitude.value;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace vormelin
