// Contours traced by GDAL's contour generator (GDALContourGenerateEx, what
// gdal_contour runs) on a grid of heights at plane nodes: the grid is a
// raster whose pixel centres are the nodes, so the vertices are gdal_contour's
// on that raster (linear interpolation along the grid's sides), to the
// millimetre, as the plane files write coordinates. Levels are
// the whole multiples of the interval; every index-th one is an index
// contour (计曲线), the others intermediate ones (首曲线).
#pragma once

#include <string>
#include <vector>

#include "base/Result.h"
#include "sampling/PlaneGrid.h"
#include "survey/Boundary.h"

namespace vormelin::survey::ogr {

struct ContourOptions {
    double interval = 1;  // metres
    int indexEvery = 5;   // every fifth level an index contour
};

struct ContourLine {
    double level = 0;  // metres
    bool index = false;
    std::vector<PlanePoint> vertices;
};

// heights holds one value a node, row by row from the south, each row from
// the west (the order of sample's grid). The message says why there are none.
Result<std::vector<ContourLine>, std::string> traceContours(const PlaneGrid& grid, const std::vector<double>& heights,
                                                            const ContourOptions& options);

// The contours' pieces inside the boundary.
std::vector<ContourLine> clipContours(const std::vector<ContourLine>& contours, const Boundary& boundary);

}  // namespace vormelin::survey::ogr
