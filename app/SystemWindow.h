// SystemWindow (坐标系统) and FitWindow (公共点求解): the target system of the
// conversion, and the fit of its parameters from common points. What their
// buttons do is SystemWindowHandlers' and FitWindowHandlers'.
#pragma once

#include <QDialog>

#include "app/AppServices.h"
#include "app/QtWindowPort.h"
#include "app/WindowBuilder.h"
#include "desktop/FitWindowHandlers.h"
#include "desktop/SystemWindowHandlers.h"

namespace vormelin {

class SystemWindow final : public QDialog {
    Q_OBJECT

public:
    SystemWindow(AppServices& services, QWidget* owner);

    SystemWindowHandlers& handlers() noexcept { return handlers_; }
    // "从公共点求解…"
    void loadFitWindow();

private:
    AppServices& services_;
    QtWindowPort port_;
    QtControlAccess controls_;
    SystemWindowHandlers handlers_;
};

class FitWindow final : public QDialog {
    Q_OBJECT

public:
    FitWindow(SystemWindowHandlers& system, AppServices& services, QWidget* owner);

    FitWindowHandlers& handlers() noexcept { return handlers_; }

private:
    QtWindowPort port_;
    QtControlAccess controls_;
    FitWindowHandlers handlers_;
};

}  // namespace vormelin
