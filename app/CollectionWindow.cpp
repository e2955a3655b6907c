#include "app/CollectionWindow.h"

#include <new>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/WaitCursor.h"
#include "app/WindowDefinition.h"
#include "sampling/GridSampling.h"

namespace vormelin {

namespace {

const QString kAdvice = QStringLiteral(
    "The collection table was left as it was. Start the terrain viewer (vormelin-earth) or Google Earth, show the "
    "area to sample, and click \u201c开始\u201d again.");

}  // namespace

CollectionWindow::CollectionWindow(PointTable& collectionTable, AppServices& services, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      collectionTable_(collectionTable), services_(services)
{
    enableVisualTheme(1);
    buildWindow(*this, kCollectionWindowDefinition);
    setModal(true);
    progress_ = findChild<QProgressBar*>(QStringLiteral("进度条1"));
    findChild<QRadioButton*>(QStringLiteral("单选框1"))->setChecked(true);
    connect(findChild<QPushButton*>(QStringLiteral("按钮1")), &QPushButton::clicked, this, &QDialog::reject);
    connect(findChild<QPushButton*>(QStringLiteral("按钮2")), &QPushButton::clicked, this,
            &CollectionWindow::startSampling);
}

void CollectionWindow::startSampling()
{
    // The radios are tested in the order of the density choices; the one
    // selected sets the process's density.
    GridDensity& density = processGridDensity();
    const QList<QRadioButton*> radios = findChildren<QRadioButton*>();
    for (const DensityChoice& choice : kDensityChoices) {
        const QString caption = QString::fromUtf8(choice.caption.data(), static_cast<qsizetype>(choice.caption.size()));
        for (const QRadioButton* radio : radios)
            if (radio->text() == caption && radio->isChecked())
                density = choice.density;
    }

    std::unique_ptr<TerrainQuery> query;
    Result<void, SamplingFailure> run;
    try {
        query = services_.terrain(services_.handles);
        if (!query)
            throw TerrainError("the terrain service could not be reached");
        WaitCursor wait;
        // The run holds the thread: the bar is repainted at once, and no
        // input is let in until it ends.
        run = sampleGrid(collectionTable_, *query, services_.handles, density, [this](int percent) {
            progress_->setValue(percent);
            progress_->repaint();
        });
    } catch (const std::bad_alloc&) {
        run = fail(SamplingFailure{0, 0, 0, 0, "out of memory"});
    } catch (const std::exception& error) {
        run = fail(SamplingFailure{0, 0, 0, 0, error.what()});
    }
    if (run) {
        accept();
        return;
    }
    progress_->setValue(0);
    services_.messages.showFailure(
        this, QStringLiteral("Sampling failed: ") + QString::fromUtf8(run.error().message()) + QStringLiteral("\n\n") + kAdvice);
}

}  // namespace vormelin
