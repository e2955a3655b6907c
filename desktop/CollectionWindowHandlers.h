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

class CollectionWindowHandlers {
public:
    // Everything passed in must outlive the handlers.
    CollectionWindowHandlers(PointTable& collectionTable, const TerrainFactory& terrain, EarthHandles& handles,
                             WindowPort& window, ProgressView& progress) noexcept
        : collectionTable_(collectionTable), terrain_(terrain), handles_(handles), window_(window),
          progress_(progress)
    {
    }

    // "开始". selected holds the state of the density radio buttons in the
    // order of kDensityChoices; each one selected sets the process's
    // GridDensity. A successful run replaces the table's rows and closes the
    // window; a failed one leaves table and window as they were, puts the bar
    // back to 0 and says where and why it stopped.
    void startSampling(const std::array<bool, 4>& selected);

    // "取消"
    void cancel() { window_.closeWindow(); }

private:
    PointTable& collectionTable_;
    const TerrainFactory& terrain_;
    EarthHandles& handles_;
    WindowPort& window_;
    ProgressView& progress_;
};

}  // namespace vormelin
