// ConversionWindow: projects CollectionTable into its own PlaneTable and
// writes that as CASS or MapGIS point files; what its buttons do is
// ConversionWindowHandlers'. Its rows and its file name live only as long as
// the window.
#pragma once

#include <memory>

#include <QDialog>

#include "app/AppServices.h"
#include "app/PointTableModel.h"
#include "app/QtWindowPort.h"
#include "desktop/ConversionWindowHandlers.h"
#include "table/PointTable.h"

class QPushButton;
class QTreeView;

namespace vormelin {

class ConversionWindow final : public QDialog {
    Q_OBJECT

public:
    ConversionWindow(const PointTable& collectionTable, AppServices& services, QWidget* owner);
    ~ConversionWindow() override;

    PointTable& planeTable() noexcept { return handlers_.planeTable(); }
    FileDialog& fileDialog() noexcept { return handlers_.fileDialog(); }
    ConversionWindowHandlers& handlers() noexcept { return handlers_; }

    // The button handlers.
    void convert() { handlers_.convert(); }
    void exportCass() { handlers_.exportCass(); }
    void exportMapGis() { handlers_.exportMapGis(); }
    // An entry of the menu (ConversionCommand): the list's context menu and
    // the window's.
    void menuChosen(int command);
    // The 坐标系统 window, modal over this one.
    void loadSystemWindow();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showMenu(const QPoint& at);

    struct Controls {
        QTreeView* list = nullptr;
        QPushButton* convert = nullptr;
        QPushButton* cass = nullptr;
        QPushButton* mapGis = nullptr;
        QPushButton* cancel = nullptr;
    };

    AppServices& services_;
    QtWindowPort port_;
    ConversionWindowHandlers handlers_;
    std::unique_ptr<PointTableModel> model_;  // after the table: it observes it
    Controls controls_;
};

}  // namespace vormelin
