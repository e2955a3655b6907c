#include "sampling/GridSampling.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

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

namespace {

// The node a failure is at, or the grid row after which it came (column 0).
SamplingFailure failureAt(int gridRow, int column, ViewPosition at, TerrainFailure failure)
{
    return SamplingFailure{gridRow, column, at.x, at.y, std::move(failure.reason), failure.problem};
}

}  // namespace

Result<void, SamplingFailure> sampleGrid(PointTable& table, TerrainQuery& query, GridDensity density,
                                         const SamplingProgress& progress, const SamplingStop& stop)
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
    std::vector<TerrainPoint> answers;

    // Where the run is, for running out of memory: grid row i, at its node
    // taken (from the answers while the terrain is asked), or after it.
    int i = 1;
    std::size_t taken = 0;
    bool asking = true;
    bool checking = false;
    try {
        answers.reserve(row.size());
        if (TerrainResult<void> begun = query.beginRun(); !begun)
            return fail(failureAt(1, 1, {row[0].x, gridNodeY(1, density)}, std::move(begun).error()));

        // The rows ahead, as many as make a batch of some ten thousand
        // nodes, are handed to the terrain to fetch their data at once.
        const int rowsAhead = std::max(1, 16384 / nodesPerRow);
        std::vector<ViewPosition> ahead;
        for (; i <= gridRows; ++i) {
            if ((i - 1) % rowsAhead == 0) {
                ahead.clear();
                for (int k = i; k < std::min(gridRows + 1, i + rowsAhead); ++k)
                    for (const ViewPosition& node : row)
                        ahead.push_back({node.x, gridNodeY(k, density)});
                query.prefetch(ahead);
            }
            const double y = gridNodeY(i, density);
            for (ViewPosition& node : row)
                node.y = y;
            answers.clear();
            taken = 0;
            asking = true;
            TerrainResult<void> asked = query.pointsOnTerrain(row, answers);
            asking = false;
            if (answers.size() > row.size() || (asked && answers.size() != row.size()))
                asked = terrainFailure("the terrain service answered "
                                       + wholeNumberText(static_cast<std::int64_t>(answers.size())) + " of the grid row's "
                                       + wholeNumberText(nodesPerRow) + " nodes");
            // The nodes answered before a failing one come first: a value
            // that is not a number there is where the run stops.
            const std::size_t answered = std::min(answers.size(), row.size());
            for (; taken < answered; ++taken) {
                const TerrainPoint& point = answers[taken];
                if (TerrainResult<void> finite = TerrainQuery::checkFinite(point); !finite)
                    return fail(failureAt(i, static_cast<int>(taken) + 1, row[taken], std::move(finite).error()));
                const int n = rows.appendRow();
                rows.setCellText(n, 0, wholeNumberText(std::int64_t{n} + 1));
                rows.setCellText(n, 1, degreesText(point.latitude));
                rows.setCellText(n, 2, degreesText(point.longitude));
                rows.setCellText(n, 3, planeText(point.altitude));
            }
            if (!asked) {
                const std::size_t at = std::min(taken, row.size() - 1);
                return fail(failureAt(i, static_cast<int>(at) + 1, row[at], std::move(asked).error()));
            }
            checking = true;
            if (TerrainResult<void> checked = query.checkRun(); !checked)
                return fail(failureAt(i, 0, {}, std::move(checked).error()));
            checking = false;
            if (progress)
                progress(gridRowProgress(i, density));
            if (i < gridRows && stop && stop()) {
                SamplingFailure stopped = failureAt(i, 0, {}, TerrainFailure{TerrainProblem::Other, "the run was stopped"});
                stopped.stopped = true;
                return fail(std::move(stopped));
            }
        }
    } catch (const std::exception& error) {  // out of memory, or a terrain that threw after all
        const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        const TerrainFailure failure{memory ? TerrainProblem::OutOfMemory : TerrainProblem::Other,
                                     memory ? "out of memory" : error.what()};
        if (checking)
            return fail(failureAt(i, 0, {}, failure));
        const std::size_t at = std::min(asking ? answers.size() : taken, row.size() - 1);
        return fail(failureAt(i, static_cast<int>(at) + 1, {row[at].x, gridNodeY(i, density)}, failure));
    }

    // A swap: the table never holds part of the old rows or of the new.
    PointTable::Batch batch(table);
    table.replaceRows(std::move(rows));
    return {};
}

}  // namespace vormelin
