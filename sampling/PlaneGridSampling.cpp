#include "sampling/PlaneGridSampling.h"

#include <cmath>
#include <new>

#include "sampling/TerrainQuery.h"
#include "geodesy/CollectionRows.h"
#include "table/CellText.h"

namespace vormelin {

std::string PlaneSamplingFailure::message() const
{
    return "sampling stopped at grid row " + wholeNumberText(gridRow) + ", column " + wholeNumberText(column)
        + " (northing " + planeText(node.northing) + ", easting " + planeText(node.easting) + "): " + reason;
}

namespace {

GeodeticPoint positionOf(PlaneProjection& projection, PlanePoint node, double elevation)
{
    auto position = unproject(projection, node, elevation);
    if (!position)
        throw TerrainError(position.error().message);
    return *position;
}

}  // namespace

Result<void, PlaneSamplingFailure> samplePlaneGrid(PointTable& table, const PlaneGrid& grid,
                                                   PlaneProjection& projection, PositionTerrain& terrain,
                                                   const SamplingProgress& progress)
{
    PointTable rows;
    rows.reserve(grid.rows * grid.columns, static_cast<std::size_t>(grid.nodeCount()) * 44);
    for (int i = 0; i < grid.rows; ++i) {
        for (int j = 0; j < grid.columns; ++j) {
            const PlanePoint node = grid.node(i, j);
            try {
                GeodeticPoint position = positionOf(projection, node, 0);
                double altitude = terrain.altitudeAt(position);
                // A seven-parameter transformation turns a point by its
                // height: take the node back at the altitude it has, which is
                // what the conversion will project it with.
                for (int pass = 0; pass < 4 && projection.usesElevation(); ++pass) {
                    const GeodeticPoint again = positionOf(projection, node, altitude);
                    const bool settled = std::fabs(again.latitude - position.latitude) < 1e-11
                        && std::fabs(again.longitude - position.longitude) < 1e-11;
                    position = again;
                    altitude = terrain.altitudeAt(position);
                    if (settled)
                        break;
                }
                if (const std::string beyond = altitudeBeyondTheEarth(altitude); !beyond.empty())
                    throw TerrainError(beyond);
                const int k = rows.rowCount();
                rows.appendRow(wholeNumberText(std::int64_t{k} + 1), degreesText(position.latitude),
                               degreesText(position.longitude), planeText(altitude));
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
