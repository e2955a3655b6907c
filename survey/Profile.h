// Sections along polylines: stations at every whole multiple of a step along
// the chainage from the line's start and at every vertex, each with its
// plane coordinates and the terrain's elevation there (the terrain's own
// interpolation at the station's position).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::survey {

struct ProfileLine {
    std::vector<PlanePoint> vertices;  // at least two, X north and Y east
};

// "X1,Y1 X2,Y2 ..." (X north, Y east, metres; blanks between vertices, a
// comma within); the message says what is wrong.
Result<ProfileLine, std::string> parseProfileLine(std::string_view text);

// One line per section, "#" lines and blank lines skipped.
Result<std::vector<ProfileLine>, std::string> parseProfileLines(std::string_view text, const std::string& name);

struct ProfileStation {
    int line = 0;         // 1-based
    double chainage = 0;  // metres from the line's start
    PlanePoint at;
    double elevation = 0;
};

// Where the stations of a line lie (elevations 0): ascending by chainage,
// a multiple of step that falls on a vertex (within a nanometre) taken once.
std::vector<ProfileStation> profileStations(const ProfileLine& line, double step, int lineNumber = 1);

// Every line's stations with the terrain's elevations.
Result<std::vector<ProfileStation>, std::string> computeProfiles(const std::vector<ProfileLine>& lines, double step,
                                                                 PlaneProjection& projection, TerrainQuery& terrain);

// "line,chainage,X,Y,elevation" and a line a station, three decimals, CR LF.
std::string profileTable(const std::vector<ProfileStation>& stations);

}  // namespace vormelin::survey
