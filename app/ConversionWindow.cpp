#include "app/ConversionWindow.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "app/SystemWindow.h"
#include "app/WindowBuilder.h"

namespace vormelin {

ConversionWindow::ConversionWindow(const PointTable& collectionTable, AppServices& services, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      services_(services), port_(*this, services), handlers_(collectionTable, services.settingsStore(), port_)
{
    enableVisualTheme(1);
    const BuiltControls built = buildWindow(*this, kConversionWindow.window);
    setWindowTitle(fromUtf8(handlers_.title()));
    controls_ = {
        built.get<QTreeView>(kConversionWindow.list),   built.get<QPushButton>(kConversionWindow.convert),
        built.get<QPushButton>(kConversionWindow.cass), built.get<QPushButton>(kConversionWindow.mapGis),
        built.get<QPushButton>(kConversionWindow.cancel),
    };
    setModal(true);
    model_ = std::make_unique<PointTableModel>(handlers_.planeTable(), kConversionWindow.columns);
    model_->attachTo(*controls_.list);

    connect(controls_.convert, &QPushButton::clicked, this, &ConversionWindow::convert);
    connect(controls_.cass, &QPushButton::clicked, this, &ConversionWindow::exportCass);
    connect(controls_.mapGis, &QPushButton::clicked, this, &ConversionWindow::exportMapGis);
    connect(controls_.cancel, &QPushButton::clicked, this, [this] { handlers_.cancel(); });
    // The menu beyond the original window: on its list and on the window,
    // without moving a control.
    controls_.list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(controls_.list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showMenu(controls_.list->viewport()->mapToGlobal(at)); });
}

void ConversionWindow::contextMenuEvent(QContextMenuEvent* event)
{
    showMenu(event->globalPos());
}

void ConversionWindow::showMenu(const QPoint& at)
{
    QMenu menu(this);
    for (const MenuEntry& entry : kConversionMenu) {
        QAction* action = menu.addAction(fromUtf8(entry.caption));
        action->setData(entry.id);
    }
    if (QAction* chosen = menu.exec(at))
        menuChosen(chosen->data().toInt());
}

void ConversionWindow::menuChosen(int command)
{
    switch (static_cast<ConversionCommand>(command)) {
    case ConversionCommand::coordinateSystem:
        loadSystemWindow();
        break;
    case ConversionCommand::gisFile:
        handlers_.exportGis();
        break;
    }
}

void ConversionWindow::loadSystemWindow()
{
    SystemWindow window(services_, this);
    window.exec();
    handlers_.reloadSystem();
}

ConversionWindow::~ConversionWindow() = default;

}  // namespace vormelin
