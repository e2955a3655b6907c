// CollectionWindow: picks the sampling density and runs the grid walk that
// fills CollectionTable.
#pragma once

#include <QDialog>

#include "app/AppServices.h"
#include "table/PointTable.h"

class QProgressBar;

namespace vormelin {

class CollectionWindow final : public QDialog {
    Q_OBJECT

public:
    CollectionWindow(PointTable& collectionTable, AppServices& services, QWidget* owner);

    // The "开始" handler: closes the window after a successful run; after a
    // failed one the table is as it was and the window stays open.
    void startSampling();

private:
    PointTable& collectionTable_;
    AppServices& services_;
    QProgressBar* progress_ = nullptr;
};

}  // namespace vormelin
