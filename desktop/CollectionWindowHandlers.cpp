#include "desktop/CollectionWindowHandlers.h"

#include <new>

#include "desktop/Messages.h"
#include "sampling/GridDensity.h"
#include "sampling/GridSampling.h"

namespace vormelin {

void CollectionWindowHandlers::startSampling(const std::array<bool, 4>& selected)
{
    // The radios are tested in the order of the density choices; the one
    // selected sets the process's density.
    GridDensity& density = processGridDensity();
    for (std::size_t i = 0; i < kDensityChoices.size(); ++i)
        if (selected[i])
            density = kDensityChoices[i].density;
    if (keeper_ && !keeper_->mayReplaceRows(window_))
        return;

    Result<void, SamplingFailure> run;
    try {
        TerrainResult<std::unique_ptr<TerrainQuery>> query = terrain_(handles_);
        if (query && !*query)
            query = terrainFailure(messages::terrainServiceUnreachable(), TerrainProblem::NotRunning);
        if (!query) {  // the service cannot be reached
            run = fail(SamplingFailure{0, 0, 0, 0, query.error().reason, query.error().problem, false,
                                       query.error().service});
        } else {
            // The run holds the thread: the bar is shown at once after each
            // grid row, the title says which row the run waits for, and no
            // input but "取消" and Esc is acted on until it ends.
            BusyScope busy(window_);
            const int rows = density.rowSteps + 1;
            int rowsDone = 0;
            int percentDone = 0;
            window_.showNote(messages::waitingForRow(1, rows));
            // While the service's data is on its way the title says how
            // often the row was asked for, and "取消" is taken in.
            (*query)->setWaitingNotice([&](int asked) {
                window_.showNote(messages::waitingForRow(rowsDone + 1, rows, asked));
                progress_.setProgress(percentDone);
            });
            running_ = true;
            stopRequested_ = false;
            run = sampleGrid(
                collectionTable_, **query, density,
                [&](int percent) {
                    percentDone = percent;
                    progress_.setProgress(percent);
                    if (++rowsDone < rows)
                        window_.showNote(messages::waitingForRow(rowsDone + 1, rows));
                },
                [this] { return stopRequested_; });
            (*query)->setWaitingNotice({});
            running_ = false;
        }
    } catch (const std::bad_alloc&) {
        run = fail(SamplingFailure{0, 0, 0, 0, "out of memory", TerrainProblem::OutOfMemory});
    } catch (const std::exception& error) {
        run = fail(SamplingFailure{0, 0, 0, 0, error.what()});
    }
    if (run) {
        if (keeper_)
            keeper_->rowsReplaced();
        window_.closeWindow();
        return;
    }
    progress_.setProgress(0);
    if (run.error().stopped) {
        window_.showNote(messages::samplingStopped());
        return;
    }
    window_.showNote({});
    window_.showFailure(messages::samplingFailed(run.error()));
}

}  // namespace vormelin
