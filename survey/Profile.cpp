#include "survey/Profile.h"

#include <charconv>
#include <cmath>

#include "sampling/PlaneGridSampling.h"
#include "table/CellText.h"

namespace vormelin::survey {

namespace {

std::optional<double> number(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string threeDecimals(double value)
{
    const std::string text = planeText(value);
    return text == "-0.000" ? "0.000" : text;
}

}  // namespace

Result<ProfileLine, std::string> parseProfileLine(std::string_view text)
{
    ProfileLine line;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
            ++at;
        if (at >= text.size())
            break;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r')
            ++end;
        const std::string_view vertex = text.substr(at, end - at);
        const std::size_t comma = vertex.find(',');
        const auto x = comma == std::string_view::npos ? std::nullopt : number(vertex.substr(0, comma));
        const auto y = comma == std::string_view::npos ? std::nullopt : number(vertex.substr(comma + 1));
        if (!x || !y || !withinPlaneLimit({*x, *y}))
            return fail("a vertex is X,Y in metres from -1e9 to 1e9 (X north, Y east), not \"" + std::string(vertex)
                        + "\"");
        line.vertices.push_back({*x, *y});
        at = end;
    }
    if (line.vertices.size() < 2)
        return fail(std::string("a line needs at least two vertices, \"X1,Y1 X2,Y2\""));
    double length = 0;
    for (std::size_t k = 0; k + 1 < line.vertices.size(); ++k)
        length += std::hypot(line.vertices[k + 1].northing - line.vertices[k].northing,
                             line.vertices[k + 1].easting - line.vertices[k].easting);
    if (!(length > 0))
        return fail(std::string("the line has no length: its vertices are one point"));
    return line;
}

Result<std::vector<ProfileLine>, std::string> parseProfileLines(std::string_view text, const std::string& name)
{
    std::vector<ProfileLine> lines;
    int number = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view row = text.substr(at, end - at);
        ++number;
        at = end + 1;
        const std::size_t first = row.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || row[first] == '#')
            continue;
        auto line = parseProfileLine(row);
        if (!line)
            return fail(name + ", line " + wholeNumberText(number) + ": " + line.error());
        lines.push_back(std::move(*line));
    }
    if (lines.empty())
        return fail(name + " holds no line; write one line a section, \"X1,Y1 X2,Y2 ...\"");
    return lines;
}

std::vector<ProfileStation> profileStations(const ProfileLine& line, double step, int lineNumber)
{
    std::vector<ProfileStation> stations;
    double chainage = 0;
    const auto add = [&](double c, PlanePoint p) {
        if (!stations.empty() && std::fabs(stations.back().chainage - c) <= 1e-9)
            return;
        stations.push_back({lineNumber, c, p, 0});
    };
    for (std::size_t k = 0; k + 1 < line.vertices.size(); ++k) {
        const PlanePoint a = line.vertices[k], b = line.vertices[k + 1];
        const double length = std::hypot(b.northing - a.northing, b.easting - a.easting);
        add(chainage, a);
        for (double m = std::floor(chainage / step + 1e-12) + 1; m * step < chainage + length - 1e-9; ++m) {
            const double t = (m * step - chainage) / length;
            add(m * step, {a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting)});
        }
        chainage += length;
    }
    add(chainage, line.vertices.back());
    return stations;
}

Result<std::vector<ProfileStation>, std::string> computeProfiles(const std::vector<ProfileLine>& lines, double step,
                                                                 PlaneProjection& projection, TerrainQuery& terrain)
{
    std::vector<ProfileStation> all;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        for (ProfileStation& station : profileStations(lines[n], step, static_cast<int>(n) + 1)) {
            const TerrainResult<TerrainPoint> point = samplePlaneNode(projection, terrain, station.at);
            if (!point)
                return fail("no terrain at the station " + threeDecimals(station.chainage) + " m of line "
                            + wholeNumberText(station.line) + " (northing " + planeText(station.at.northing)
                            + ", easting " + planeText(station.at.easting) + "): " + point.error().reason);
            station.elevation = point->altitude;
            all.push_back(station);
        }
    }
    return all;
}

std::string profileTable(const std::vector<ProfileStation>& stations)
{
    std::string text = "line,chainage,X,Y,elevation\r\n";
    for (const ProfileStation& s : stations)
        text += wholeNumberText(s.line) + "," + threeDecimals(s.chainage) + "," + threeDecimals(s.at.northing) + ","
            + threeDecimals(s.at.easting) + "," + threeDecimals(s.elevation) + "\r\n";
    return text;
}

}  // namespace vormelin::survey
