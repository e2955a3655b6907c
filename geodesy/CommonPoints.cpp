#include "geodesy/CommonPoints.h"

#include <cmath>
#include <utility>

#include "geodesy/CollectionRows.h"
#include "table/CellText.h"

namespace vormelin {

namespace {

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    const bool commas = line.find(',') != std::string_view::npos;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = commas ? line.find(',', start) : line.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = line.size();
        std::string_view field = line.substr(start, end - start);
        while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
            field.remove_prefix(1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.remove_suffix(1);
        if (commas || !field.empty())
            fields.push_back(field);
        start = end + 1;
    }
    return fields;
}

std::optional<double> wholeNumber(std::string_view text)
{
    const ParsedNumber number = parseNumber(text);
    if (!number.hadNumber || number.end != text.size() || !std::isfinite(number.value))
        return std::nullopt;
    return number.value;
}

}  // namespace

Result<std::vector<CommonPoint>, CommonPointsError> parseCommonPoints(std::string_view text, CommonPointLayout layout)
{
    const bool benchmarks = layout == CommonPointLayout::benchmarks;
    using Kind = CommonPointsError::Kind;
    std::vector<CommonPoint> points;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        const std::vector<std::string_view> fields = splitFields(line);
        const std::string where = "line " + wholeNumberText(lineNumber);
        if (benchmarks && fields.size() != 5)
            return fail(CommonPointsError{
                Kind::fieldCount, lineNumber,
                where + " has " + wholeNumberText(static_cast<std::int64_t>(fields.size()))
                    + " fields; a common point of a height fit takes name, latitude, longitude, source height, "
                      "benchmark height"});
        if (fields.size() != 5 && fields.size() != 7)
            return fail(CommonPointsError{
                Kind::fieldCount, lineNumber,
                where + " has " + wholeNumberText(static_cast<std::int64_t>(fields.size()))
                    + " fields; a common point takes name, latitude, longitude, northing, easting, or name, "
                      "latitude, longitude, height, northing, easting, height"});
        const bool heights = fields.size() == 7 || benchmarks;
        struct Field {
            const char* name;
            std::size_t index;
            double* value;
        };
        CommonPoint point;
        point.line = lineNumber;
        point.name = std::string(fields[0]);
        double height = 0, localHeight = 0;
        std::vector<Field> wanted = {{"latitude", 1, &point.wgs84.latitude}, {"longitude", 2, &point.wgs84.longitude}};
        if (benchmarks) {
            wanted.push_back({"source height", 3, &height});
            wanted.push_back({"benchmark height", 4, &localHeight});
        } else {
            wanted.push_back({"northing", heights ? 4u : 3u, &point.local.northing});
            wanted.push_back({"easting", heights ? 5u : 4u, &point.local.easting});
        }
        if (heights && !benchmarks) {
            wanted.push_back({"height", 3, &height});
            wanted.push_back({"local height", 6, &localHeight});
        }
        for (const Field& field : wanted) {
            const auto value = wholeNumber(fields[field.index]);
            if (!value)
                return fail(CommonPointsError{Kind::notANumber, lineNumber,
                                              where + " (" + point.name + "): the " + field.name + " \""
                                                  + std::string(fields[field.index]) + "\" is not a number"});
            *field.value = *value;
        }
        if (!(std::fabs(point.wgs84.latitude) < 90) || !(std::fabs(point.wgs84.longitude) <= 360))
            return fail(CommonPointsError{Kind::noPosition, lineNumber,
                                          where + " (" + point.name + "): latitude " + std::string(fields[1])
                                              + " and longitude " + std::string(fields[2])
                                              + " are no position in decimal degrees"});
        // Coordinates beyond sense would come out of the fit as "nan".
        for (const auto& [what, value] : {std::pair{"northing", point.local.northing}, {"easting", point.local.easting}})
            if (!(std::fabs(value) <= kPlaneCoordinateLimit))
                return fail(CommonPointsError{Kind::beyondSense, lineNumber,
                                              where + " (" + point.name + "): the " + what + " " + numberText(value)
                                                  + " m is no place in any plane system; northing and easting are "
                                                    "metres from -1e9 to 1e9"});
        if (heights) {
            const std::pair<const char*, double> named[] = {{benchmarks ? "source height" : "height", height},
                                                            {benchmarks ? "benchmark height" : "local height", localHeight}};
            for (const auto& [what, value] : named)
                if (!(std::fabs(value) <= kElevationLimit))
                    return fail(CommonPointsError{Kind::beyondSense, lineNumber,
                                                  where + " (" + point.name + "): the " + what + " "
                                                      + numberText(value)
                                                      + " m is no height of the earth's surface; heights are "
                                                        "metres from -100000 to 100000"});
            point.height = height;
            point.localHeight = localHeight;
        }
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<std::string> fourParameterWarnings(const FourParameters& parameters)
{
    std::vector<std::string> warnings;
    if (std::fabs(parameters.scalePpm) > 1000 || std::fabs(parameters.angleSeconds) > 3600)
        warnings.push_back("the fit turns by " + numberText(std::round(parameters.angleSeconds * 10) / 10)
                           + " arc-seconds and scales by " + numberText(std::round(parameters.scalePpm * 10) / 10)
                           + " ppm, far more than two datums differ by: check that northing and easting are not "
                             "swapped and that the zone, its prefix and the central meridian match the local "
                             "coordinates");
    return warnings;
}

Result<FourParameterReport, FitError> fitFourParameters(PlaneProjection& base, const std::vector<CommonPoint>& points)
{
    std::vector<PlanePair> pairs;
    for (const CommonPoint& point : points) {
        const auto projected = projectWithinLimit(base, point.wgs84, point.height.value_or(0));
        if (!projected)
            return fail(FitError{"common point " + point.name + " (line " + wholeNumberText(point.line)
                                 + "): " + projected.error().message});
        pairs.push_back({*projected, point.local});
    }
    auto fit = fitFourParameters(pairs);
    if (!fit)
        return fail(fit.error());
    FourParameterReport report;
    report.parameters = fit->parameters;
    report.rms = fit->rms;
    for (std::size_t i = 0; i < points.size(); ++i)
        report.residuals.push_back({points[i].name, fit->residuals[i].northing, fit->residuals[i].easting, std::nullopt});
    report.check = fit->check;
    report.warnings = fourParameterWarnings(report.parameters);
    std::vector<std::string> names;
    for (const CommonPoint& point : points)
        names.push_back(point.name);
    for (std::string& warning : fitCheckWarnings(report.check, names, true))
        report.warnings.push_back(std::move(warning));
    return report;
}

}  // namespace vormelin
