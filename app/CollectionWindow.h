// CollectionWindow: picks the sampling density and runs the grid walk that
// fills CollectionTable; what "开始" and "取消" do is
// CollectionWindowHandlers'.
#pragma once

#include <array>

#include <QDialog>

#include "app/AppServices.h"
#include "app/QtWindowPort.h"
#include "desktop/CollectionWindowHandlers.h"
#include "table/PointTable.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vormelin {

class CollectionWindow final : public QDialog, private ProgressView {
    Q_OBJECT

public:
    // keeper, when given, is asked before a run replaces unsaved rows.
    CollectionWindow(PointTable& collectionTable, AppServices& services, QWidget* owner,
                     CollectionKeeper* keeper = nullptr);

    // The "开始" handler: closes the window after a successful run; after a
    // failed one the table is as it was and the window stays open.
    void startSampling();

private:
    void setProgress(int percent) override;

    struct Controls {
        QPlainTextEdit* notes = nullptr;
        std::array<QRadioButton*, 4> densityRadios{};  // in the order of kDensityChoices
        QPushButton* cancel = nullptr;
        QPushButton* start = nullptr;
        QProgressBar* progress = nullptr;
    };

    QtWindowPort port_;
    CollectionWindowHandlers handlers_;
    Controls controls_;
};

}  // namespace vormelin
