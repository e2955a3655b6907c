#include "sampling/GridSampling.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "geodesy/CollectionRows.h"
#include "table/CellText.h"

namespace vormelin {

double gridNodeX(int j, GridDensity density) noexcept
{
    return ((static_cast<double>(j - 1) - density.columnSteps / 2.0) * 2) / density.columnSteps;
}

double gridNodeY(int i, GridDensity density) noexcept
{
    return ((static_cast<double>(i - 1) - density.rowSteps / 2.0) * 2) / density.rowSteps;
}

int gridRowProgress(int i, GridDensity density) noexcept
{
    return static_cast<int>(std::floor((static_cast<double>(i) * 100) / (static_cast<double>(density.rowSteps) + 1)));
}

std::string SamplingFailure::message() const
{
    if (gridRow == 0)
        return reason;
    if (column == 0)
        return "sampling stopped after grid row " + wholeNumberText(gridRow) + ": " + reason;
    return "sampling stopped at grid row " + wholeNumberText(gridRow) + ", column " + wholeNumberText(column)
        + " (x = " + realText(x) + ", y = " + realText(y) + "): " + reason;
}

Result<void, SamplingFailure> sampleGrid(PointTable& table, TerrainQuery& query, EarthHandles& handles,
                                         GridDensity density, const SamplingProgress& progress)
{
    if (!density.usable())
        return fail(SamplingFailure{0, 0, 0, 0, "no sampling density is chosen"});

    // The rows are gathered apart and only replace the table's once every
    // node has answered: a run that fails half-way must not cost the user
    // the rows already in the table.
    PointTable rows;
    const int gridRows = density.gridRows();
    const int nodesPerRow = density.nodesPerRow();
    std::vector<ViewPosition> row(static_cast<std::size_t>(nodesPerRow));
    for (int j = 1; j <= nodesPerRow; ++j)
        row[static_cast<std::size_t>(j - 1)].x = gridNodeX(j, density);

    try {
        query.beginRun();
    } catch (const std::bad_alloc&) {
        return fail(SamplingFailure{1, 1, row[0].x, gridNodeY(1, density), "out of memory", TerrainProblem::OutOfMemory});
    } catch (const TerrainError& error) {
        return fail(SamplingFailure{1, 1, row[0].x, gridNodeY(1, density), error.what(), error.problem()});
    } catch (const std::exception& error) {
        return fail(SamplingFailure{1, 1, row[0].x, gridNodeY(1, density), error.what()});
    }

    for (int i = 1; i <= gridRows; ++i) {
        const double y = gridNodeY(i, density);
        for (ViewPosition& node : row)
            node.y = y;
        // Nodes of this grid row whose answer has been taken into the rows.
        std::size_t taken = 0;
        try {
            query.pointsOnTerrain(row, [&](std::size_t index, std::unique_ptr<TerrainPoint> point) {
                if (index != taken)
                    throw TerrainError("the terrain service answered the grid row's nodes out of order");
                if (!point)
                    throw TerrainError("the terrain service gave no answer");
                handles.lastPoint.reset();
                handles.lastPoint = std::move(point);

                const double latitude = handles.lastPoint->latitude();
                const double longitude = handles.lastPoint->longitude();
                const double altitude = handles.lastPoint->altitude();
                // A "nan" in the table would be a point nobody measured.
                if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude))
                    throw TerrainError("the terrain service answered a value that is not a number (latitude "
                                       + numberText(latitude) + ", longitude " + numberText(longitude) + ", altitude "
                                       + numberText(altitude) + ")");
                if (const std::string beyond = altitudeBeyondTheEarth(altitude); !beyond.empty())
                    throw TerrainError(beyond);
                const int k = rows.appendRow();
                rows.setCellText(k, 0, wholeNumberText(std::int64_t{k} + 1));
                rows.setCellText(k, 1, degreesText(latitude));
                rows.setCellText(k, 2, degreesText(longitude));
                rows.setCellText(k, 3, planeText(altitude));
                ++taken;
            });
            if (taken != row.size())
                throw TerrainError("the terrain service answered " + wholeNumberText(static_cast<std::int64_t>(taken))
                                   + " of the grid row's " + wholeNumberText(nodesPerRow) + " nodes");
        } catch (const std::bad_alloc&) {
            const std::size_t at = std::min(taken, row.size() - 1);
            return fail(SamplingFailure{i, static_cast<int>(at) + 1, row[at].x, y, "out of memory",
                                        TerrainProblem::OutOfMemory});
        } catch (const TerrainError& error) {
            const std::size_t at = std::min(taken, row.size() - 1);
            return fail(SamplingFailure{i, static_cast<int>(at) + 1, row[at].x, y, error.what(), error.problem()});
        } catch (const std::exception& error) {  // whatever else the service threw
            const std::size_t at = std::min(taken, row.size() - 1);
            return fail(SamplingFailure{i, static_cast<int>(at) + 1, row[at].x, y, error.what()});
        }
        try {
            query.checkRun();
        } catch (const std::bad_alloc&) {
            return fail(SamplingFailure{i, 0, 0, 0, "out of memory", TerrainProblem::OutOfMemory});
        } catch (const TerrainError& error) {
            return fail(SamplingFailure{i, 0, 0, 0, error.what(), error.problem()});
        } catch (const std::exception& error) {
            return fail(SamplingFailure{i, 0, 0, 0, error.what()});
        }
        if (progress)
            progress(gridRowProgress(i, density));
    }

    PointTable::Batch batch(table);
    table.clearRows();
    table.appendRows(std::move(rows));
    return {};
}

}  // namespace vormelin
