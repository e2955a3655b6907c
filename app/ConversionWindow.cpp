#include "app/ConversionWindow.h"

#include <new>

#include <QPushButton>
#include <QTreeView>

#include "app/WaitCursor.h"
#include "app/WindowDefinition.h"
#include "files/SurveyExport.h"
#include "files/TextFile.h"
#include "geodesy/PlaneConversion.h"

namespace vormelin {

namespace {

const QString kMapGisFileName = QStringLiteral("采集数据(MapGIS)1.DAT");

}  // namespace

ConversionWindow::ConversionWindow(const PointTable& collectionTable, AppServices& services, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      collectionTable_(collectionTable), services_(services),
      fileDialog_(services.files, QStringLiteral("采集数据(南方CASS)1.DAT"), QStringLiteral("文本文档（*.DAT）|*.DAT"))
{
    enableVisualTheme(1);
    buildWindow(*this, kConversionWindowDefinition);
    setModal(true);
    model_ = std::make_unique<PointTableModel>(planeTable_, planeColumns());
    model_->attachTo(*findChild<QTreeView*>(QStringLiteral("超级列表框1")));

    const auto bind = [this](const char* name, void (ConversionWindow::*handler)()) {
        connect(findChild<QPushButton*>(QString::fromUtf8(name)), &QPushButton::clicked, this, handler);
    };
    bind("按钮1", &ConversionWindow::convert);
    bind("按钮2", &ConversionWindow::exportCass);
    bind("按钮3", &ConversionWindow::exportMapGis);
    connect(findChild<QPushButton*>(QStringLiteral("按钮4")), &QPushButton::clicked, this, &QDialog::reject);
}

ConversionWindow::~ConversionWindow() = default;

void ConversionWindow::convert()
{
    ConversionReport report;
    try {
        WaitCursor wait;
        report = convertToPlaneTable(collectionTable_, planeTable_);
    } catch (const std::bad_alloc&) {
        services_.messages.showFailure(this, QStringLiteral("There is not enough memory to convert the collection "
                                                            "table; the plane table holds the rows converted so far."));
        return;
    }
    QString warning;
    for (const std::string& line : conversionWarnings(report))
        warning += (warning.isEmpty() ? QString() : QStringLiteral("\n\n")) + QString::fromUtf8(line);
    if (!warning.isEmpty())
        services_.messages.showFailure(this, warning);
}

void ConversionWindow::exportCass()
{
    fileDialog_.setMode(FileDialogMode::Save);
    const std::string text = buildCassText(planeTable_);
    if (!fileDialog_.show(this))
        return;
    writeChosenFile(text, QStringLiteral("CASS"));
}

void ConversionWindow::exportMapGis()
{
    fileDialog_.setMode(FileDialogMode::Save);
    // MapGIS always proposes its own default; a cancelled dialog gives the
    // earlier name back, so the next CASS export proposes what it did before.
    const QString earlier = fileDialog_.fileName();
    fileDialog_.setFileName(kMapGisFileName);
    const std::string text = buildMapGisText(planeTable_);
    if (!fileDialog_.show(this)) {
        fileDialog_.setFileName(earlier);
        return;
    }
    writeChosenFile(text, QStringLiteral("MapGIS"));
}

void ConversionWindow::writeChosenFile(const std::string& text, const QString& format)
{
    const QString fileName = fileDialog_.fileName();
    Result<void, FileError> written;
    {
        WaitCursor wait;
        written = writeTextFile(toFilesystemPath(fileName), text);
    }
    if (written)
        return;
    services_.messages.showFailure(
        this, QStringLiteral("The %1 point file could not be written.\n\nFile: %2\nReason: %3\n\n"
                             "Any file of that name was left as it was. Choose a folder you can write to, or "
                             "another name, and export again.")
                  .arg(format, fileName, QString::fromUtf8(written.error().reason)));
}

}  // namespace vormelin
