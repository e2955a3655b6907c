// Earthwork volumes by the square-grid method (方格网法): a grid of squares
// laid over the area at whole multiples of the grid size, the ground height
// and the design height at every corner, the depth h = ground − design
// (positive: cut, 挖; negative: fill, 填), and each square's cut and fill.
//
// A square whose corners are all cut (or all fill) holds a²·(h1 + h2 + h3 +
// h4)/4, the four-corner rule. A square the zero line crosses is split along
// it as the method does, with the square's centre at the corners' mean depth:
// four triangles about the centre, each split by the zero line, taken
// straight between its crossings of the triangle's sides, into a pyramid and
// its remainder. Its cut less its fill is then the four-corner rule's, and
// both are exact for a ground and design that are planes over the square; on
// a curved ground the error falls with the square of the grid size (a
// paraboloid's cut is within 0.1 % at a tenth of its radius). A square the
// boundary cuts counts with the share of its area inside, as the method
// takes it: its volumes times area inside / a².
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGrid.h"
#include "sampling/TerrainQuery.h"
#include "survey/Boundary.h"

namespace vormelin::survey {

// The cut and fill of one square of side a metres from its corners' depths
// (south-west, south-east, north-west, north-east), cubic metres, with the
// zero line's pieces in it (pairs of plane points, the square's south-west
// corner at the given point).
struct SquareVolume {
    double cut = 0;
    double fill = 0;
};
SquareVolume squareVolume(double a, double southWest, double southEast, double northWest, double northEast,
                          PlanePoint corner = {}, std::vector<std::pair<PlanePoint, PlanePoint>>* zeroLine = nullptr);

struct VolumeOptions {
    double gridSize = 0;                // the squares' side, metres
    std::optional<double> designLevel;  // a level design surface, metres; else the design terrain
};

struct VolumeCorner {
    int row = 0, column = 0;  // 0-based, from the south-west
    PlanePoint at;
    double ground = 0, design = 0;
    double depth() const noexcept { return ground - design; }
};

struct VolumeSquare {
    int row = 0, column = 0;  // its south-west corner's
    double areaInside = 0;    // square metres
    double cut = 0, fill = 0; // cubic metres, the share inside
};

struct VolumeResult {
    PlaneGrid grid;
    std::vector<VolumeCorner> corners;  // those of the squares inside, row by row from the south
    std::vector<VolumeSquare> squares;
    std::vector<std::pair<PlanePoint, PlanePoint>> zeroLine;
    double area = 0, cut = 0, fill = 0;
    double balance() const noexcept { return cut - fill; }
};

struct VolumeFailure {
    std::string message;
};

// The squares of the boundary's area: corners sampled from ground (and,
// without a design level, from design) through the plane projection.
Result<VolumeResult, VolumeFailure> computeVolume(const Boundary& area, const VolumeOptions& options,
                                                  PlaneProjection& projection, TerrainQuery& ground,
                                                  TerrainQuery* design, const SamplingProgress& progress = {});

// The table of a run, comma text with CR LF: a block of corners (corner,
// row, column, X, Y, ground, design, depth), a blank line, a block of squares
// (square, row, column, area, cut, fill), a blank line, the totals (area,
// cut, fill, balance); metres and cubic metres with three decimals.
std::string volumeTable(const VolumeResult& result);

// "cut V\nfill V\nbalance V\n", three decimals.
std::string volumeSummary(const VolumeResult& result);

}  // namespace vormelin::survey
