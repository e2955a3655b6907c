#include "earth/viewer/EarthWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <cmath>

#include "earth/viewer/EarthState.h"
#include "earth/viewer/TerrainView.h"

namespace vormelin::earth {

EarthWindow::EarthWindow(EarthState& state, QWidget* parent) : QMainWindow(parent), state_(state)
{
    view_ = new TerrainView(state_, this);
    setCentralWidget(view_);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open DEM…"), QKeySequence::Open, this, &EarthWindow::openFile);
    file->addAction(tr("Open DEM &location…"), this, &EarthWindow::openLocation);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(tr("&Whole DEM"), QKeySequence(Qt::Key_Home), &state_, &EarthState::showWholeDem);

    noteLabel_ = new QLabel(this);
    centreLabel_ = new QLabel(this);
    widthLabel_ = new QLabel(this);
    cursorLabel_ = new QLabel(this);
    statusBar()->addWidget(noteLabel_, 1);
    statusBar()->addPermanentWidget(centreLabel_);
    statusBar()->addPermanentWidget(widthLabel_);
    statusBar()->addPermanentWidget(cursorLabel_);

    connect(&state_, &EarthState::viewChanged, this, &EarthWindow::updateViewLabels);
    connect(&state_, &EarthState::demChanged, this, [this] {
        setWindowTitle(tr("%1 — vormelin-earth").arg(QFileInfo(state_.demPath()).fileName()));
        showNote(state_.demNotes().join(QStringLiteral("; ")));
    });
    connect(view_, &TerrainView::cursorReport, cursorLabel_, &QLabel::setText);
    connect(view_, &TerrainView::reliefProblem, this, [this](const QString& problem) {
        if (!problem.isEmpty())
            showNote(problem);
    });
    setWindowTitle(tr("vormelin-earth"));
    updateViewLabels();
}

void EarthWindow::showNote(const QString& text)
{
    noteLabel_->setText(text);
}

void EarthWindow::updateViewLabels()
{
    const auto& view = state_.view();
    centreLabel_->setText(tr("centre %1° %2 %3° %4")
                              .arg(std::fabs(view.latitude), 0, 'f', 5)
                              .arg(view.latitude >= 0 ? QLatin1Char('N') : QLatin1Char('S'))
                              .arg(std::fabs(view.longitude), 0, 'f', 5)
                              .arg(view.longitude >= 0 ? QLatin1Char('E') : QLatin1Char('W')));
    widthLabel_->setText(tr("width %1 m").arg(view.width, 0, 'f', 0));
}

void EarthWindow::openFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open DEM"), QString(),
        tr("Elevation rasters (*.tif *.tiff *.hgt *.asc *.vrt *.dem *.img *.bil *.nc);;All files (*)"));
    if (!path.isEmpty())
        openPath(path);
}

void EarthWindow::openLocation()
{
    bool ok = false;
    const QString path = QInputDialog::getText(this, tr("Open DEM location"),
                                               tr("Any path GDAL opens, such as /vsicurl/https://…/dem.tif:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok && !path.trimmed().isEmpty())
        openPath(path.trimmed());
}

void EarthWindow::openPath(const QString& path)
{
    try {
        state_.openDem(path);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, tr("Cannot open the DEM"), QString::fromStdString(error.what()));
    }
}

}  // namespace vormelin::earth
