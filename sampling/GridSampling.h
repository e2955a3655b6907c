// The grid walk: one terrain query per node of a regular grid laid over the
// view, one numbered row per node.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"
#include "sampling/GridDensity.h"
#include "sampling/TerrainQuery.h"
#include "table/PointTable.h"

namespace vormelin {

// The normalized position of grid node (i, j), both 1-based, computed as
// ((counter − 1) − steps / 2) × 2 / steps in that order.
double gridNodeX(int j, GridDensity density) noexcept;
double gridNodeY(int i, GridDensity density) noexcept;

// The progress position after grid row i: floor(i × 100 / (rowSteps + 1)).
int gridRowProgress(int i, GridDensity density) noexcept;

struct SamplingFailure {
    int gridRow = 0;  // i, 1-based; 0 when the run failed before its grid
    int column = 0;   // j, 1-based; 0 when the run failed after grid row i
    double x = 0;
    double y = 0;
    std::string reason;  // English
    TerrainProblem problem = TerrainProblem::Other;
    bool stopped = false;  // the caller stopped the run: nothing failed, nothing to report
    TerrainService service = TerrainService::unnamed;  // which service failed, for the messages

    // "sampling stopped at grid row 3, column 7 (x = -0.4, y = -0.7333333333333333): no terrain at ...",
    // "sampling stopped after grid row 12: ..."
    std::string message() const;
};

using SamplingProgress = std::function<void(int percent)>;
// Asked after each grid row but the last: true stops the run there.
using SamplingStop = std::function<bool()>;

// Walks the grid row by row from (−1, −1) to (+1, +1), asking the terrain for
// one grid row's nodes at a time (TerrainQuery::pointsOnTerrain) and calling
// progress after each grid row. The terrain checks after each grid row that
// its view is still the one the run began on. Which terrain answers, the
// walk does not know.
//
// A successful run clears the table and fills it with one row per node:
// point number, latitude, longitude, altitude. If a query fails, or a value
// answered is not a finite number, the run stops there and the table keeps
// exactly the rows it had; the failure names the node, the reason and its
// kind.
//
// When stop says so after a grid row, the run ends there as a failure that
// is stopped, with the table as it was.
Result<void, SamplingFailure> sampleGrid(PointTable& table, TerrainQuery& query, GridDensity density,
                                         const SamplingProgress& progress = {}, const SamplingStop& stop = {});

// What sampleGrid does for one grid row, for a walk that writes its rows
// elsewhere (streams/SampleStreams.h): asks the terrain for grid row i
// (row: its nodes' positions, y set), checks every answer in order and then
// the run; answers then holds the row's points. The failure is the one
// sampleGrid reports there.
Result<void, SamplingFailure> sampleGridRow(TerrainQuery& query, GridDensity density, int i,
                                            std::span<const ViewPosition> row, std::vector<TerrainPoint>& answers);

// Before grid row i: at the first of each batch of rows of some ten
// thousand nodes, hands the batch's positions to TerrainQuery::prefetch (a
// terrain over a network fetches their data at once). ahead is the
// caller's room for them.
void prefetchGridRows(TerrainQuery& query, GridDensity density, int i, std::vector<ViewPosition>& ahead);

// TerrainQuery::beginRun, its failure as sampleGrid reports it (at the
// first node).
Result<void, SamplingFailure> beginGridRun(TerrainQuery& query, GridDensity density);

}  // namespace vormelin
