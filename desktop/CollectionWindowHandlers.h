// What the buttons of CollectionWindow do, without a toolkit: "开始" runs the
// grid walk over the chosen density into CollectionTable, "取消" closes the
// window.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "desktop/WindowPort.h"
#include "sampling/EarthHandles.h"
#include "sampling/TerrainQuery.h"
#include "table/PointTable.h"

namespace vormelin {

// Makes the terrain query a run samples through (the platform's, or a fake in
// the tests); fails when there is no terrain service to ask.
using TerrainFactory = std::function<TerrainResult<std::unique_ptr<TerrainQuery>>(EarthHandles&)>;

// The owner of the collection table, as a run sees it: asked before the run
// replaces rows that no file holds, told when it has.
class CollectionKeeper {
public:
    virtual ~CollectionKeeper() = default;
    // True when the table's rows may be replaced: none are unsaved, or the
    // user, asked over window, saved them or let them go.
    virtual bool mayReplaceRows(WindowPort& window) = 0;
    // A run replaced the rows with its own, which no file holds yet.
    virtual void rowsReplaced() = 0;
};

class CollectionWindowHandlers {
public:
    // Everything passed in must outlive the handlers; without a keeper
    // nothing is asked before a run.
    CollectionWindowHandlers(PointTable& collectionTable, const TerrainFactory& terrain, EarthHandles& handles,
                             WindowPort& window, ProgressView& progress, CollectionKeeper* keeper = nullptr) noexcept
        : collectionTable_(collectionTable), terrain_(terrain), handles_(handles), window_(window),
          progress_(progress), keeper_(keeper)
    {
    }

    // "开始". selected holds the state of the density radio buttons in the
    // order of kDensityChoices; each one selected sets the process's
    // GridDensity. Rows no file holds are first offered to be saved (the
    // keeper asks). A successful run replaces the table's rows and closes the
    // window; a failed one leaves table and window as they were, puts the bar
    // back to 0 and says where and why it stopped.
    void startSampling(const std::array<bool, 4>& selected);

    // "取消" and Esc: close the window, or during a run, stop it after the
    // grid row under way (the table stays as it was, the window open).
    void cancel()
    {
        if (running_)
            stopRequested_ = true;
        else
            window_.closeWindow();
    }
    bool running() const noexcept { return running_; }

private:
    PointTable& collectionTable_;
    const TerrainFactory& terrain_;
    EarthHandles& handles_;
    WindowPort& window_;
    ProgressView& progress_;
    CollectionKeeper* keeper_;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace vormelin
