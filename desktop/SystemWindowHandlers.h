// What the 坐标系统 window does, without a toolkit: it shows the system the
// settings keep, "确定" checks the fields as vormelin-cli checks its SYSTEM
// options and keeps them, "默认" puts the default's fields back, "取消"
// closes it unchanged. A build without PROJ disables what needs PROJ and says
// why. The form opens the fit window on "从公共点求解…" and gives its
// parameters to adopt().
#pragma once

#include "desktop/CoordinateSystem.h"
#include "desktop/Settings.h"
#include "desktop/WindowPort.h"
#include "geodesy/systems/PlaneSystem.h"

namespace vormelin {

class SystemWindowHandlers {
public:
    // Everything must outlive the handlers. Fills the controls from the
    // settings.
    SystemWindowHandlers(SettingsStore& settings, WindowPort& window, ControlAccess& controls);

    // The fields as they stand.
    SystemForm form() const;
    void show(const SystemForm& form);

    // "确定": true when the fields made a system, which the settings now keep
    // (and the window closed); otherwise the message says why.
    bool ok();
    // "默认"
    void defaults() { show(SystemForm{}); }
    // "取消"
    void cancel() { window_.closeWindow(); }

    // What a fit of common points is made in: the fields' system, checked for
    // the fit; the message shown where the fields make none.
    std::optional<TargetSystem> systemForFit(FitKind kind);
    RotationConvention convention() const;
    // "采用" in the fit window: the parameters into their field.
    void adopt(const ParameterFit& fit);

    // Whether the system was kept since the window opened.
    bool accepted() const noexcept { return accepted_; }

private:
    SettingsStore& settings_;
    WindowPort& window_;
    ControlAccess& controls_;
    bool accepted_ = false;
};

// A value as the fields show it: no trailing zeros, no "-0".
std::string fieldText(double value, int decimals);

}  // namespace vormelin
