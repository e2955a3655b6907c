// sample --boundary: the nodes of a plane grid inside a site's boundary
// (Boundary::columnsInRow, a node on the line kept), rows from the south,
// each from the west, then points along the boundary where asked, each
// taken back to WGS 84 and sampled as sample --bounds samples its nodes
// (samplePlaneNode).
#pragma once

#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGrid.h"
#include "sampling/TerrainQuery.h"
#include "survey/Boundary.h"
#include "table/PointTable.h"

namespace vormelin::survey {

// How many of the grid's nodes lie inside the boundary.
std::int64_t nodesInside(const PlaneGrid& grid, const Boundary& boundary);

// A successful run clears the table and fills it with one collection row a
// node, numbered from 1; a failure says where ("sampling stopped at grid
// row 3, column 7 (northing …, easting …): …", or "at boundary point 12")
// and the table keeps the rows it had.
Result<void, std::string> sampleInsideBoundary(PointTable& table, const PlaneGrid& grid, const Boundary& boundary,
                                               const std::vector<PlanePoint>& after, PlaneProjection& projection,
                                               TerrainQuery& terrain, const SamplingProgress& progress = {});

}  // namespace vormelin::survey
