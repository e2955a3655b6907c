// MainWindow: the start window. It shows CollectionTable and carries the six
// buttons from which everything else is reached; destroying it ends the
// program. What "保存" and "打开" do is MainWindowHandlers'.
#pragma once

#include <memory>

#include <QWidget>

#include "app/AppServices.h"
#include "app/PointTableModel.h"
#include "app/QtWindowPort.h"
#include "desktop/MainWindowHandlers.h"

class QPushButton;
class QTreeView;

namespace vormelin {

class MainWindow final : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    PointTable& collectionTable() noexcept { return handlers_.collectionTable(); }
    FileDialog& fileDialog() noexcept { return handlers_.fileDialog(); }

    // The button handlers.
    void loadCollectionWindow();
    void saveCollection() { handlers_.saveCollection(); }
    void openCollection() { handlers_.openCollection(); }
    void loadConversionWindow();
    void loadAboutWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Controls {
        QTreeView* list = nullptr;
        QPushButton* collect = nullptr;
        QPushButton* save = nullptr;
        QPushButton* open = nullptr;
        QPushButton* output = nullptr;
        QPushButton* quit = nullptr;
        QPushButton* about = nullptr;
    };

    AppServices& services_;
    QtWindowPort port_;
    MainWindowHandlers handlers_;
    std::unique_ptr<PointTableModel> model_;  // after the table: it observes it
    Controls controls_;
};

}  // namespace vormelin
