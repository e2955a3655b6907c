#include "survey/GridHeights.h"

namespace vormelin::survey {

Result<std::vector<double>, PlaneSamplingFailure> sampleGridHeights(const PlaneGrid& grid, PlaneProjection& projection,
                                                                    TerrainQuery& terrain,
                                                                    const SamplingProgress& progress)
{
    std::vector<double> heights;
    heights.reserve(static_cast<std::size_t>(grid.nodeCount()));
    for (int i = 0; i < grid.rows; ++i) {
        for (int j = 0; j < grid.columns; ++j) {
            const PlanePoint node = grid.node(i, j);
            const TerrainResult<TerrainPoint> point = samplePlaneNode(projection, terrain, node);
            if (!point)
                return fail(PlaneSamplingFailure{i + 1, j + 1, node, point.error().reason});
            heights.push_back(point->altitude);
        }
        if (progress)
            progress(static_cast<int>((std::int64_t{i} + 1) * 100 / grid.rows));
    }
    return heights;
}

}  // namespace vormelin::survey
