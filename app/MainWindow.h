// MainWindow: the start window. It shows CollectionTable and carries the six
// buttons from which everything else is reached; destroying it ends the
// program.
#pragma once

#include <memory>

#include <QWidget>

#include "app/AppServices.h"
#include "app/FileDialog.h"
#include "app/PointTableModel.h"
#include "table/PointTable.h"

class QPushButton;
class QTreeView;

namespace vormelin {

class MainWindow final : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    PointTable& collectionTable() noexcept { return collectionTable_; }
    FileDialog& fileDialog() noexcept { return fileDialog_; }

    // The button handlers.
    void loadCollectionWindow();
    void saveCollection();
    void openCollection();
    void loadConversionWindow();
    void loadAboutWindow();

private:
    AppServices& services_;
    PointTable collectionTable_;
    std::unique_ptr<PointTableModel> model_;  // after the table: it observes it
    FileDialog fileDialog_;
};

}  // namespace vormelin
