#include "sampling/PlaneGridSampling.h"

#include <cmath>
#include <exception>
#include <new>

#include "sampling/TerrainQuery.h"
#include "table/CellText.h"

namespace vormelin {

std::string PlaneSamplingFailure::message() const
{
    if (gridRow == 0)
        return "sampling stopped at boundary point " + wholeNumberText(column) + " (northing " + planeText(node.northing)
            + ", easting " + planeText(node.easting) + "): " + reason;
    return "sampling stopped at grid row " + wholeNumberText(gridRow) + ", column " + wholeNumberText(column)
        + " (northing " + planeText(node.northing) + ", easting " + planeText(node.easting) + "): " + reason;
}

namespace {

TerrainResult<GeodeticPoint> positionOf(PlaneProjection& projection, PlanePoint node, double elevation)
{
    auto position = unproject(projection, node, elevation);
    if (!position)
        return terrainFailure(position.error().message);
    return *position;
}

}  // namespace

TerrainResult<TerrainPoint> samplePlaneNode(PlaneProjection& projection, TerrainQuery& terrain, PlanePoint node)
{
    TerrainResult<GeodeticPoint> position = positionOf(projection, node, 0);
    if (!position)
        return fail(std::move(position).error());
    TerrainResult<double> altitude = terrain.altitudeAt(*position);
    if (!altitude)
        return fail(std::move(altitude).error());
    // A seven-parameter transformation turns a point by its height: take
    // the node back at the altitude it has, which is what the conversion
    // will project it with.
    for (int pass = 0; pass < 4 && projection.usesElevation(); ++pass) {
        TerrainResult<GeodeticPoint> again = positionOf(projection, node, *altitude);
        if (!again)
            return fail(std::move(again).error());
        const bool settled = std::fabs(again->latitude - position->latitude) < 1e-11
            && std::fabs(again->longitude - position->longitude) < 1e-11;
        position = *again;
        altitude = terrain.altitudeAt(*position);
        if (!altitude)
            return fail(std::move(altitude).error());
        if (settled)
            break;
    }
    const TerrainPoint point{position->latitude, position->longitude, *altitude};
    if (TerrainResult<void> sane = TerrainQuery::checkFinite(point); !sane)
        return fail(std::move(sane).error());
    return point;
}

Result<void, PlaneSamplingFailure> samplePlaneGrid(PointTable& table, const PlaneGrid& grid,
                                                   PlaneProjection& projection, TerrainQuery& terrain,
                                                   const SamplingProgress& progress)
{
    PointTable rows;
    rows.reserve(grid.rows * grid.columns, static_cast<std::size_t>(grid.nodeCount()) * 44);
    for (int i = 0; i < grid.rows; ++i) {
        for (int j = 0; j < grid.columns; ++j) {
            const PlanePoint node = grid.node(i, j);
            try {
                const TerrainResult<TerrainPoint> point = samplePlaneNode(projection, terrain, node);
                if (!point)
                    return fail(PlaneSamplingFailure{i + 1, j + 1, node, point.error().reason});
                const int k = rows.rowCount();
                rows.appendRow(wholeNumberText(std::int64_t{k} + 1), degreesText(point->latitude),
                               degreesText(point->longitude), planeText(point->altitude));
            } catch (const std::bad_alloc&) {
                return fail(PlaneSamplingFailure{i + 1, j + 1, node, "out of memory"});
            } catch (const std::exception& error) {
                return fail(PlaneSamplingFailure{i + 1, j + 1, node, error.what()});
            }
        }
        if (progress)
            progress(static_cast<int>((std::int64_t{i} + 1) * 100 / grid.rows));
    }
    PointTable::Batch batch(table);
    table.clearRows();
    table.appendRows(std::move(rows));
    return {};
}

}  // namespace vormelin
