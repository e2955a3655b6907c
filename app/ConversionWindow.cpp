#include "app/ConversionWindow.h"

#include <QPushButton>
#include <QTreeView>

#include "app/WindowBuilder.h"

namespace vormelin {

ConversionWindow::ConversionWindow(const PointTable& collectionTable, AppServices& services, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      port_(*this, services), handlers_(collectionTable, port_)
{
    enableVisualTheme(1);
    const BuiltControls built = buildWindow(*this, kConversionWindow.window);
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
}

ConversionWindow::~ConversionWindow() = default;

}  // namespace vormelin
