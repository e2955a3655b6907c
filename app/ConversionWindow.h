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

    // The button handlers.
    void convert() { handlers_.convert(); }
    void exportCass() { handlers_.exportCass(); }
    void exportMapGis() { handlers_.exportMapGis(); }

private:
    struct Controls {
        QTreeView* list = nullptr;
        QPushButton* convert = nullptr;
        QPushButton* cass = nullptr;
        QPushButton* mapGis = nullptr;
        QPushButton* cancel = nullptr;
    };

    QtWindowPort port_;
    ConversionWindowHandlers handlers_;
    std::unique_ptr<PointTableModel> model_;  // after the table: it observes it
    Controls controls_;
};

}  // namespace vormelin
