#include "sampling/PlaneGridSampling.h"

#include <cmath>
#include <exception>
#include <new>

#include "sampling/TerrainQuery.h"
#include "table/CellText.h"

namespace vormelin {

std::string PlaneSamplingFailure::message() const
{
    const std::string where = gridRow == 0 ? "boundary point " + wholeNumberText(column)
                                           : "grid row " + wholeNumberText(gridRow) + ", column " + wholeNumberText(column);
    return "sampling stopped at " + where + " (northing " + planeText(node.northing) + ", easting "
        + planeText(node.easting) + "): " + reason;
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
                                                   const SamplingProgress& progress,
                                                   const PlaneNodeSelection& selection)
{
    PointTable rows;
    if (!selection.columnsOfRow)
        rows.reserve(grid.rows * grid.columns, static_cast<std::size_t>(grid.nodeCount()) * 44);
    const auto sampleOne = [&](int gridRow, int column, PlanePoint node) -> Result<void, PlaneSamplingFailure> {
        try {
            const TerrainResult<TerrainPoint> point = samplePlaneNode(projection, terrain, node);
            if (!point)
                return fail(PlaneSamplingFailure{gridRow, column, node, point.error().reason});
            const int k = rows.rowCount();
            rows.appendRow(wholeNumberText(std::int64_t{k} + 1), degreesText(point->latitude),
                           degreesText(point->longitude), planeText(point->altitude));
        } catch (const std::bad_alloc&) {
            return fail(PlaneSamplingFailure{gridRow, column, node, "out of memory"});
        } catch (const std::exception& error) {
            return fail(PlaneSamplingFailure{gridRow, column, node, error.what()});
        }
        return {};
    };
    std::vector<int> columns;
    const std::int64_t steps = std::int64_t{grid.rows} + static_cast<std::int64_t>(selection.after.size());
    for (int i = 0; i < grid.rows; ++i) {
        if (selection.columnsOfRow) {
            selection.columnsOfRow(i, columns);
        } else {
            columns.resize(static_cast<std::size_t>(grid.columns));
            for (int j = 0; j < grid.columns; ++j)
                columns[static_cast<std::size_t>(j)] = j;
        }
        for (const int j : columns)
            if (Result<void, PlaneSamplingFailure> done = sampleOne(i + 1, j + 1, grid.node(i, j)); !done)
                return done;
        if (progress)
            progress(static_cast<int>((std::int64_t{i} + 1) * 100 / steps));
    }
    for (std::size_t k = 0; k < selection.after.size(); ++k) {
        if (Result<void, PlaneSamplingFailure> done = sampleOne(0, static_cast<int>(k) + 1, selection.after[k]); !done)
            return done;
        if (progress && (k + 1) % 64 == 0)
            progress(static_cast<int>((std::int64_t{grid.rows} + static_cast<std::int64_t>(k) + 1) * 100 / steps));
    }
    PointTable::Batch batch(table);
    table.clearRows();
    table.appendRows(std::move(rows));
    return {};
}

}  // namespace vormelin
