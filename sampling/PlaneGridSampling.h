// The grid walk over a grid laid out in plane coordinates: each node taken
// back to WGS 84 through the plane system and sampled from a terrain that
// answers for geographic positions (TerrainQuery::altitudeAt).
#pragma once

#include <string>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGrid.h"
#include "table/PointTable.h"

namespace vormelin {

struct PlaneSamplingFailure {
    int gridRow = 0;  // 1-based, from the south; 0 for a point along a boundary
    int column = 0;   // 1-based, from the west; a point along a boundary: its number from 1
    PlanePoint node;
    std::string reason;

    // "sampling stopped at grid row 3, column 7 (northing 3300030.000, easting 38500090.000): ...",
    // or "at boundary point 12 (...)"
    std::string message() const;
};

// One node taken back to WGS 84 through the plane system and its altitude
// there, found again at that altitude where the system depends on it (what
// samplePlaneGrid does for each node, and the streams for theirs). Fails
// with the reason, without the node's place.
TerrainResult<TerrainPoint> samplePlaneNode(PlaneProjection& projection, TerrainQuery& terrain, PlanePoint node);

// Samples every node of the grid, row by row from the south-west corner. A
// successful run clears the table and fills it with one row per node: point
// number, latitude and longitude (nine decimals), altitude (three). Where
// the plane system depends on the elevation, a node is taken back again at
// the altitude found until its position settles. A failure names the node;
// the table then keeps the rows it had.
Result<void, PlaneSamplingFailure> samplePlaneGrid(PointTable& table, const PlaneGrid& grid,
                                                   PlaneProjection& projection, TerrainQuery& terrain,
                                                   const SamplingProgress& progress = {});

}  // namespace vormelin
