#include "survey/BoundarySampling.h"

#include <exception>
#include <new>

#include "sampling/PlaneGridSampling.h"
#include "table/CellText.h"

namespace vormelin::survey {

std::int64_t nodesInside(const PlaneGrid& grid, const Boundary& boundary)
{
    std::int64_t inside = 0;
    std::vector<int> columns;
    for (int i = 0; i < grid.rows; ++i) {
        boundary.columnsInRow(grid, i, columns);
        inside += static_cast<std::int64_t>(columns.size());
    }
    return inside;
}

Result<void, std::string> sampleInsideBoundary(PointTable& table, const PlaneGrid& grid, const Boundary& boundary,
                                               const std::vector<PlanePoint>& after, PlaneProjection& projection,
                                               TerrainQuery& terrain, const SamplingProgress& progress)
{
    PointTable rows;
    // The reason at a node, or nothing once its row is in.
    const auto sampleOne = [&](PlanePoint node) -> std::string {
        try {
            const TerrainResult<TerrainPoint> point = samplePlaneNode(projection, terrain, node);
            if (!point)
                return point.error().reason;
            const int k = rows.rowCount();
            rows.appendRow(wholeNumberText(std::int64_t{k} + 1), degreesText(point->latitude),
                           degreesText(point->longitude), planeText(point->altitude));
        } catch (const std::bad_alloc&) {
            return "out of memory";
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    };
    const std::int64_t steps = std::int64_t{grid.rows} + static_cast<std::int64_t>(after.size());
    std::vector<int> columns;
    for (int i = 0; i < grid.rows; ++i) {
        boundary.columnsInRow(grid, i, columns);
        for (const int j : columns)
            if (const std::string why = sampleOne(grid.node(i, j)); !why.empty())
                return fail(PlaneSamplingFailure{i + 1, j + 1, grid.node(i, j), why}.message());
        if (progress)
            progress(static_cast<int>((std::int64_t{i} + 1) * 100 / steps));
    }
    for (std::size_t k = 0; k < after.size(); ++k) {
        if (const std::string why = sampleOne(after[k]); !why.empty())
            return fail("sampling stopped at boundary point " + wholeNumberText(static_cast<std::int64_t>(k) + 1)
                        + " (northing " + planeText(after[k].northing) + ", easting " + planeText(after[k].easting)
                        + "): " + why);
        if (progress && (k + 1) % 64 == 0)
            progress(static_cast<int>((std::int64_t{grid.rows} + static_cast<std::int64_t>(k) + 1) * 100 / steps));
    }
    PointTable::Batch batch(table);
    table.clearRows();
    table.appendRows(std::move(rows));
    return {};
}

}  // namespace vormelin::survey
