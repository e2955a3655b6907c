// What the 公共点求解 window does, without a toolkit: "读取公共点…" reads a
// common-point file (as vormelin-cli fit-transform reads it) and fits four or
// seven parameters in the system of the 坐标系统 window's fields, showing
// the parameters, each point's residuals, the RMS, σ₀ and the warnings;
// switching between four and seven fits the same points again; "采用" gives
// the parameters to the 坐标系统 window and closes (seven parameters that the
// points do not determine only when the user says so, as fit-transform
// --force).
#pragma once

#include <optional>
#include <vector>

#include "desktop/FileDialog.h"
#include "desktop/SystemWindowHandlers.h"

namespace vormelin {

class FitWindowHandlers {
public:
    // Everything must outlive the handlers.
    FitWindowHandlers(SystemWindowHandlers& system, WindowPort& window, ControlAccess& controls);

    FileDialog& fileDialog() noexcept { return fileDialog_; }

    // "读取公共点…"
    void read();
    // A click on "四参数" or "七参数".
    void kindChanged();
    // "采用"
    void adopt();
    // "取消"
    void cancel() { window_.closeWindow(); }

    const std::optional<ParameterFit>& fit() const noexcept { return fit_; }

private:
    FitKind kind() const;
    void refit();

    SystemWindowHandlers& system_;
    WindowPort& window_;
    ControlAccess& controls_;
    FileDialog fileDialog_;
    std::vector<CommonPoint> points_;
    std::optional<ParameterFit> fit_;
};

}  // namespace vormelin
