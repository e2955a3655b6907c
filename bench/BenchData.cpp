#include "BenchData.h"

#include <cmath>
#include <random>

#include "files/CollectionFile.h"
#include "geodesy/PlaneConversion.h"
#include "table/CellText.h"

namespace vormelin::bench {

std::vector<GeodeticPoint> zonePoints(int count)
{
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> latitude(18.0, 54.0);
    std::uniform_real_distribution<double> longitude(112.5, 115.5);
    std::vector<GeodeticPoint> points(static_cast<std::size_t>(count));
    for (GeodeticPoint& point : points)
        point = {latitude(random), longitude(random)};
    return points;
}

namespace {

// Terrain services hand out about twelve decimals of a degree.
double roundTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

PointTable makeCollectionTable()
{
    // A 1000 × 1000 grid over a map view of about 0.5° × 0.5°, row-major as
    // the grid walk numbers it.
    PointTable table;
    constexpr int side = 1000;
    std::mt19937_64 random(38);
    std::uniform_real_distribution<double> altitude(20.0, 2500.0);
    // The terrain point lies a little off its grid node, so every value has
    // its full twelve decimals.
    std::uniform_real_distribution<double> offset(-1e-7, 1e-7);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const int r = table.appendRow();
            table.setCellText(r, 0, wholeNumberText(r + 1));
            table.setCellText(r, 1, realText(roundTo(30.5 - i * 0.000517 + offset(random), 1e12)));
            table.setCellText(r, 2, realText(roundTo(113.75 + j * 0.000611 + offset(random), 1e12)));
            table.setCellText(r, 3, realText(roundTo(altitude(random), 1e3)));
        }
    }
    return table;
}

PointTable makePlaneTable()
{
    PointTable plane;
    convertToPlaneTable(collectionTable(), plane);
    return plane;
}

}  // namespace

const PointTable& collectionTable()
{
    static const PointTable table = makeCollectionTable();
    return table;
}

const std::string& collectionText()
{
    static const std::string text = buildCollectionText(collectionTable());
    return text;
}

const PointTable& planeTable()
{
    static const PointTable table = makePlaneTable();
    return table;
}

}  // namespace vormelin::bench
