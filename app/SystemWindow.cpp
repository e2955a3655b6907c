#include "app/SystemWindow.h"

#include <QPushButton>
#include <QRadioButton>

namespace vormelin {

namespace {

constexpr Qt::WindowFlags kDialogFlags
    = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QPushButton* button(const QtControlAccess& controls, const ControlDefinition& control)
{
    return controls.built().get<QPushButton>(control);
}

}  // namespace

SystemWindow::SystemWindow(AppServices& services, QWidget* owner)
    : QDialog(owner, kDialogFlags), services_(services), port_(*this, services),
      controls_(buildWindow(*this, kSystemWindow.window)), handlers_(services.settingsStore(), port_, controls_)
{
    setModal(true);
    connect(button(controls_, kSystemWindow.fit), &QPushButton::clicked, this, &SystemWindow::loadFitWindow);
    connect(button(controls_, kSystemWindow.defaults), &QPushButton::clicked, this, [this] { handlers_.defaults(); });
    connect(button(controls_, kSystemWindow.ok), &QPushButton::clicked, this, [this] { handlers_.ok(); });
    connect(button(controls_, kSystemWindow.cancel), &QPushButton::clicked, this, [this] { handlers_.cancel(); });
}

void SystemWindow::loadFitWindow()
{
    FitWindow window(handlers_, services_, this);
    window.exec();
}

FitWindow::FitWindow(SystemWindowHandlers& system, AppServices& services, QWidget* owner)
    : QDialog(owner, kDialogFlags), port_(*this, services), controls_(buildWindow(*this, kFitWindow.window)),
      handlers_(system, port_, controls_)
{
    setModal(true);
    connect(button(controls_, kFitWindow.read), &QPushButton::clicked, this, [this] { handlers_.read(); });
    connect(button(controls_, kFitWindow.adopt), &QPushButton::clicked, this, [this] { handlers_.adopt(); });
    connect(button(controls_, kFitWindow.cancel), &QPushButton::clicked, this, [this] { handlers_.cancel(); });
    for (const ControlDefinition* kind : kFitWindow.kind)
        connect(controls_.built().get<QRadioButton>(*kind), &QRadioButton::clicked, this,
                [this] { handlers_.kindChanged(); });
}

}  // namespace vormelin
