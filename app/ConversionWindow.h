// ConversionWindow: projects CollectionTable into its own PlaneTable and
// writes that as CASS or MapGIS point files. Its rows and its file name live
// only as long as the window.
#pragma once

#include <memory>

#include <QDialog>

#include "app/AppServices.h"
#include "app/FileDialog.h"
#include "app/PointTableModel.h"
#include "table/PointTable.h"

namespace vormelin {

class ConversionWindow final : public QDialog {
    Q_OBJECT

public:
    ConversionWindow(const PointTable& collectionTable, AppServices& services, QWidget* owner);
    ~ConversionWindow() override;

    PointTable& planeTable() noexcept { return planeTable_; }
    FileDialog& fileDialog() noexcept { return fileDialog_; }

    // The button handlers.
    void convert();
    void exportCass();
    void exportMapGis();

private:
    void writeChosenFile(const std::string& text, const QString& format);

    const PointTable& collectionTable_;
    AppServices& services_;
    PointTable planeTable_;
    std::unique_ptr<PointTableModel> model_;  // after the table: it observes it
    FileDialog fileDialog_;
};

}  // namespace vormelin
