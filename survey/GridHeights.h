// The terrain's heights at every node of a plane grid, as numbers (what
// contours are traced on), sampled as sample --bounds samples the nodes.
#pragma once

#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGrid.h"
#include "sampling/PlaneGridSampling.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::survey {

// One height a node, row by row from the south, each row from the west; a
// failure names the node.
Result<std::vector<double>, PlaneSamplingFailure> sampleGridHeights(const PlaneGrid& grid, PlaneProjection& projection,
                                                                    TerrainQuery& terrain,
                                                                    const SamplingProgress& progress = {});

}  // namespace vormelin::survey
