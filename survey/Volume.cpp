#include "survey/Volume.h"

#include <array>
#include <cmath>

#include "sampling/PlaneGridSampling.h"
#include "table/CellText.h"

namespace vormelin::survey {

namespace {

struct Vertex {
    PlanePoint at;
    double depth;
};

// A triangle of area A on which the depth is linear: its cut and fill, and
// the zero line across it.
void triangleVolume(double A, const std::array<Vertex, 3>& v, SquareVolume& sum,
                    std::vector<std::pair<PlanePoint, PlanePoint>>* zeroLine)
{
    int positives = 0, negatives = 0;
    for (const Vertex& x : v) {
        positives += x.depth > 0;
        negatives += x.depth < 0;
    }
    const double signedVolume = A * (v[0].depth + v[1].depth + v[2].depth) / 3;
    if (negatives == 0) {
        sum.cut += signedVolume;
        return;
    }
    if (positives == 0) {
        sum.fill -= signedVolume;
        return;
    }
    // The vertex alone on its side of the zero line cuts off a pyramid.
    const bool lonePositive = positives == 1;
    int lone = 0;
    for (int k = 0; k < 3; ++k)
        if (lonePositive ? v[k].depth > 0 : v[k].depth < 0)
            lone = k;
    const Vertex& l = v[lone];
    const Vertex& o1 = v[(lone + 1) % 3];
    const Vertex& o2 = v[(lone + 2) % 3];
    const double h = std::fabs(l.depth);
    const double pyramid = A * h * h * h / (3 * (h + std::fabs(o1.depth)) * (h + std::fabs(o2.depth)));
    if (lonePositive) {
        sum.cut += pyramid;
        sum.fill += pyramid - signedVolume;
    } else {
        sum.fill += pyramid;
        sum.cut += signedVolume + pyramid;
    }
    if (zeroLine) {
        const auto crossing = [&l](const Vertex& o) {
            const double t = l.depth / (l.depth - o.depth);
            return PlanePoint{l.at.northing + t * (o.at.northing - l.at.northing),
                              l.at.easting + t * (o.at.easting - l.at.easting)};
        };
        const PlanePoint z1 = crossing(o1), z2 = crossing(o2);
        if (z1.northing != z2.northing || z1.easting != z2.easting)
            zeroLine->emplace_back(z1, z2);
    }
}

std::string threeDecimals(double value)
{
    // No "-0.000".
    const std::string text = planeText(value);
    return text == "-0.000" ? "0.000" : text;
}

}  // namespace

SquareVolume squareVolume(double a, double southWest, double southEast, double northWest, double northEast,
                          PlanePoint corner, std::vector<std::pair<PlanePoint, PlanePoint>>* zeroLine)
{
    SquareVolume sum;
    const bool allCut = southWest >= 0 && southEast >= 0 && northWest >= 0 && northEast >= 0;
    const bool allFill = southWest <= 0 && southEast <= 0 && northWest <= 0 && northEast <= 0;
    const double fourCorner = a * a * (southWest + southEast + northWest + northEast) / 4;
    if (allCut) {
        sum.cut = fourCorner;
        return sum;
    }
    if (allFill) {
        sum.fill = -fourCorner;
        return sum;
    }
    const Vertex sw{corner, southWest};
    const Vertex se{{corner.northing, corner.easting + a}, southEast};
    const Vertex nw{{corner.northing + a, corner.easting}, northWest};
    const Vertex ne{{corner.northing + a, corner.easting + a}, northEast};
    const Vertex centre{{corner.northing + a / 2, corner.easting + a / 2},
                        (southWest + southEast + northWest + northEast) / 4};
    const double A = a * a / 4;
    triangleVolume(A, {sw, se, centre}, sum, zeroLine);
    triangleVolume(A, {se, ne, centre}, sum, zeroLine);
    triangleVolume(A, {ne, nw, centre}, sum, zeroLine);
    triangleVolume(A, {nw, sw, centre}, sum, zeroLine);
    return sum;
}

Result<VolumeResult, VolumeFailure> computeVolume(const Boundary& area, const VolumeOptions& options,
                                                  PlaneProjection& projection, TerrainQuery& ground,
                                                  TerrainQuery* design, const SamplingProgress& progress)
{
    const double a = options.gridSize;
    if (!(a > 0))
        return fail(VolumeFailure{"the grid size must be a positive number of metres"});
    if (!options.designLevel && !design)
        return fail(VolumeFailure{"give the design: a design level or a design surface"});
    const PlaneBounds e = area.extent();
    const PlaneBounds covering{std::floor(e.xMin / a) * a, std::floor(e.yMin / a) * a, std::ceil(e.xMax / a) * a,
                               std::ceil(e.yMax / a) * a};
    auto laid = planeGrid(covering, a);
    if (!laid)
        return fail(VolumeFailure{laid.error()});
    VolumeResult result;
    result.grid = *laid;
    const PlaneGrid& grid = result.grid;
    if (grid.rows < 2 || grid.columns < 2)
        return fail(VolumeFailure{"the area holds no square of the grid; take a smaller grid size"});

    // Which corners the squares inside need, numbered row by row.
    std::vector<int> cornerIndex(static_cast<std::size_t>(grid.nodeCount()), -1);
    const auto at = [&](int i, int j) -> int& {
        return cornerIndex[static_cast<std::size_t>(i) * static_cast<std::size_t>(grid.columns) + j];
    };
    std::vector<std::pair<int, double>> cells;
    for (int i = 0; i + 1 < grid.rows; ++i) {
        area.cellsInBand(grid, i, cells);
        for (const auto& [j, inside] : cells) {
            result.squares.push_back({i, j, inside, 0, 0});
            at(i, j) = at(i, j + 1) = at(i + 1, j) = at(i + 1, j + 1) = 0;
        }
    }
    if (result.squares.empty())
        return fail(VolumeFailure{"the area holds no square of the grid"});
    for (int i = 0; i < grid.rows; ++i) {
        for (int j = 0; j < grid.columns; ++j) {
            if (at(i, j) < 0)
                continue;
            VolumeCorner corner{i, j, grid.node(i, j), 0, 0};
            const auto where = [&] {
                return "the corner in grid row " + wholeNumberText(i + 1) + ", column " + wholeNumberText(j + 1)
                    + " (northing " + planeText(corner.at.northing) + ", easting " + planeText(corner.at.easting)
                    + ")";
            };
            const TerrainResult<TerrainPoint> g = samplePlaneNode(projection, ground, corner.at);
            if (!g)
                return fail(VolumeFailure{"no ground height at " + where() + ": " + g.error().reason});
            corner.ground = g->altitude;
            if (options.designLevel) {
                corner.design = *options.designLevel;
            } else {
                const TerrainResult<TerrainPoint> d = samplePlaneNode(projection, *design, corner.at);
                if (!d)
                    return fail(VolumeFailure{"no design height at " + where() + ": " + d.error().reason});
                corner.design = d->altitude;
            }
            at(i, j) = static_cast<int>(result.corners.size());
            result.corners.push_back(corner);
        }
        if (progress)
            progress(static_cast<int>((std::int64_t{i} + 1) * 100 / grid.rows));
    }
    const double whole = a * a;
    for (VolumeSquare& square : result.squares) {
        const int i = square.row, j = square.column;
        const auto depth = [&](int r, int c) { return result.corners[static_cast<std::size_t>(at(r, c))].depth(); };
        const bool partly = square.areaInside < whole * (1 - 1e-12);
        std::vector<std::pair<PlanePoint, PlanePoint>> zero;
        const SquareVolume v = squareVolume(a, depth(i, j), depth(i, j + 1), depth(i + 1, j), depth(i + 1, j + 1),
                                            grid.node(i, j), &zero);
        const double share = partly ? square.areaInside / whole : 1;
        square.cut = v.cut * share;
        square.fill = v.fill * share;
        result.area += square.areaInside;
        result.cut += square.cut;
        result.fill += square.fill;
        // The zero line is drawn where it runs inside.
        for (const auto& piece : zero) {
            if (!partly) {
                result.zeroLine.push_back(piece);
                continue;
            }
            for (const std::vector<PlanePoint>& kept : area.clip({piece.first, piece.second}))
                for (std::size_t k = 0; k + 1 < kept.size(); ++k)
                    result.zeroLine.emplace_back(kept[k], kept[k + 1]);
        }
    }
    return result;
}

std::string volumeTable(const VolumeResult& result)
{
    std::string text = "corner,row,column,X,Y,ground,design,depth\r\n";
    for (std::size_t k = 0; k < result.corners.size(); ++k) {
        const VolumeCorner& c = result.corners[k];
        text += wholeNumberText(static_cast<std::int64_t>(k) + 1) + "," + wholeNumberText(c.row + 1) + ","
            + wholeNumberText(c.column + 1) + "," + threeDecimals(c.at.northing) + "," + threeDecimals(c.at.easting)
            + "," + threeDecimals(c.ground) + "," + threeDecimals(c.design) + "," + threeDecimals(c.depth()) + "\r\n";
    }
    text += "\r\nsquare,row,column,area,cut,fill\r\n";
    for (std::size_t k = 0; k < result.squares.size(); ++k) {
        const VolumeSquare& s = result.squares[k];
        text += wholeNumberText(static_cast<std::int64_t>(k) + 1) + "," + wholeNumberText(s.row + 1) + ","
            + wholeNumberText(s.column + 1) + "," + threeDecimals(s.areaInside) + "," + threeDecimals(s.cut) + ","
            + threeDecimals(s.fill) + "\r\n";
    }
    text += "\r\narea,cut,fill,balance\r\n" + threeDecimals(result.area) + "," + threeDecimals(result.cut) + ","
        + threeDecimals(result.fill) + "," + threeDecimals(result.balance()) + "\r\n";
    return text;
}

std::string volumeSummary(const VolumeResult& result)
{
    return "cut " + threeDecimals(result.cut) + "\nfill " + threeDecimals(result.fill) + "\nbalance "
        + threeDecimals(result.balance()) + "\n";
}

}  // namespace vormelin::survey
