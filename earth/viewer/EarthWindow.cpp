#include "earth/viewer/EarthWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <cmath>

#include "earth/viewer/EarthState.h"
#include "earth/viewer/TerrainView.h"
#include "earth/world/TileStore.h"
#include "sampling/GridDensity.h"
#include "table/CellText.h"

namespace vormelin::earth {
namespace {

// The choices of the grid preview: none, then the four densities from the
// sparsest.
struct GridChoice {
    const char* caption;
    GridDensity density;
};
constexpr GridChoice kGridChoices[] = {
    {"No grid", {}}, {"21×16", {20, 15}}, {"41×31", {40, 30}}, {"61×46", {60, 45}}, {"81×61", {80, 60}}};

}  // namespace

EarthWindow::EarthWindow(EarthState& state, QWidget* parent) : QMainWindow(parent), state_(state)
{
    view_ = new TerrainView(state_, this);
    setCentralWidget(view_);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open DEM…"), QKeySequence::Open, this, &EarthWindow::openFile);
    file->addAction(tr("Open DEM &location…"), this, &EarthWindow::openLocation);
    file->addAction(tr("Open &world terrain"), this, &EarthWindow::openWorldTerrain);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(tr("&Whole DEM"), QKeySequence(Qt::Key_Home), &state_, [this] { state_.showWholeSource(); });
    QAction* goToAction = viewMenu->addAction(tr("&Go to…"), QKeySequence(Qt::CTRL | Qt::Key_G), this, [this] {
        centreField_->setFocus();
        centreField_->selectAll();
    });
    goToAction->setObjectName(QStringLiteral("goToAction"));
    viewMenu->addSeparator();
    const auto toggle = [&](const QString& caption, const char* name, bool on, auto setter) {
        QAction* action = viewMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setChecked(on);
        connect(action, &QAction::toggled, view_, setter);
        return action;
    };
    toggle(tr("&Scale bar"), "scaleBarAction", view_->scaleBarShown(), &TerrainView::setScaleBarShown);
    toggle(tr("Elevation &legend"), "legendAction", view_->legendShown(), &TerrainView::setLegendShown);
    toggle(tr("Sampled &points"), "pointsAction", view_->sampledPointsShown(), &TerrainView::setSampledPointsShown);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About vormelin-earth"), this, &EarthWindow::showAbout);

    // The framing bar: where to look, and the grid a run would sample.
    QToolBar* framing = addToolBar(tr("Framing"));
    framing->setObjectName(QStringLiteral("framingBar"));
    framing->setMovable(false);
    framing->addWidget(new QLabel(tr(" Go to centre "), framing));
    centreField_ = new QLineEdit(framing);
    centreField_->setObjectName(QStringLiteral("goToCentre"));
    centreField_->setPlaceholderText(QStringLiteral("31.05,114.2"));
    centreField_->setToolTip(tr("Latitude and longitude of the centre, in degrees"));
    centreField_->setMaximumWidth(170);
    framing->addWidget(centreField_);
    framing->addWidget(new QLabel(tr(" width "), framing));
    widthField_ = new QLineEdit(framing);
    widthField_->setObjectName(QStringLiteral("goToWidth"));
    widthField_->setPlaceholderText(tr("metres"));
    widthField_->setMaximumWidth(90);
    framing->addWidget(widthField_);
    framing->addWidget(new QLabel(tr(" m "), framing));
    auto* go = new QPushButton(tr("Go"), framing);
    go->setObjectName(QStringLiteral("goToButton"));
    framing->addWidget(go);
    connect(go, &QPushButton::clicked, this, &EarthWindow::goToFromFields);
    connect(centreField_, &QLineEdit::returnPressed, this, &EarthWindow::goToFromFields);
    connect(widthField_, &QLineEdit::returnPressed, this, &EarthWindow::goToFromFields);
    framing->addSeparator();
    gridChoice_ = new QComboBox(framing);
    gridChoice_->setObjectName(QStringLiteral("gridPreview"));
    for (const GridChoice& choice : kGridChoices)
        gridChoice_->addItem(QString::fromUtf8(choice.caption));
    framing->addWidget(gridChoice_);
    auto* gridNote = new QLabel(framing);
    gridNote->setObjectName(QStringLiteral("gridNote"));
    framing->addWidget(gridNote);
    connect(gridChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const GridDensity density = kGridChoices[std::clamp(index, 0, 4)].density;
        view_->setGridPreview(density.usable() ? std::optional<GridDensity>(density) : std::nullopt);
    });
    connect(view_, &TerrainView::gridNoteChanged, gridNote, &QLabel::setText);

    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("note"));
    creditLabel_ = new QLabel(this);
    creditLabel_->setObjectName(QStringLiteral("credit"));
    centreLabel_ = new QLabel(this);
    widthLabel_ = new QLabel(this);
    cursorLabel_ = new QLabel(this);
    statusBar()->addWidget(noteLabel_, 1);
    statusBar()->addPermanentWidget(creditLabel_);
    statusBar()->addPermanentWidget(centreLabel_);
    statusBar()->addPermanentWidget(widthLabel_);
    statusBar()->addPermanentWidget(cursorLabel_);

    connect(&state_, &EarthState::viewChanged, this, &EarthWindow::updateViewLabels);
    connect(&state_, &EarthState::sourceChanged, this, [this] {
        setWindowTitle(tr("%1 — vormelin-earth").arg(QFileInfo(QString::fromStdString(state_.sourceName())).fileName()));
        creditLabel_->setText(QString::fromStdString(state_.attribution()));
        creditLabel_->setVisible(!state_.attribution().empty());
    });
    connect(&state_, &EarthState::openingChanged, this, [this] {
        if (state_.opening())
            showNote(tr("Opening the terrain…"));
    });
    connect(&state_, &EarthState::openFinished, this, [this](bool, const QString& message) { showNote(message); });
    connect(view_, &TerrainView::cursorReport, cursorLabel_, &QLabel::setText);
    connect(view_, &TerrainView::pictureNote, this, [this](const QString& text) {
        pictureNote_ = text;
        updateNotes();
    });
    creditLabel_->setVisible(false);
    setWindowTitle(tr("vormelin-earth"));
    updateViewLabels();
}

void EarthWindow::showNote(const QString& text)
{
    note_ = text;
    updateNotes();
}

QString EarthWindow::note() const
{
    return noteLabel_->text();
}

void EarthWindow::updateNotes()
{
    QStringList parts;
    for (const QString& part : {note_, pictureNote_})
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    noteLabel_->setText(parts.join(QStringLiteral(" — ")));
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

void EarthWindow::goToFromFields()
{
    const Result<void, GoToError> moved = state_.goTo(centreField_->text().toStdString(), widthField_->text().toStdString());
    showNote(moved ? QString() : QString::fromStdString(moved.error().message));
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
    state_.openDem(path, false, [window = QPointer<EarthWindow>(this)](OpenEnd end, const QString& message) {
        if (end == OpenEnd::failed && window)
            QMessageBox::warning(window, tr("Cannot open the DEM"), message);
    });
}

void EarthWindow::openWorldTerrain()
{
    state_.openWorld({}, [window = QPointer<EarthWindow>(this)](OpenEnd end, const QString& message) {
        if (end == OpenEnd::failed && window)
            QMessageBox::warning(window, tr("Cannot open the world terrain"), message);
    });
}

void EarthWindow::showAbout()
{
    QString text = tr("<p><b>vormelin-earth</b> %1</p><p>Shows terrain as shaded relief and answers terrain queries "
                      "for the view on the session bus (org.vormelin.Earth1).</p>")
                       .arg(QApplication::applicationVersion());
    if (state_.source())
        text += tr("<p>Terrain: %1</p>").arg(QString::fromStdString(state_.sourcePath()).toHtmlEscaped());
    text += tr("<p>World terrain: Copernicus DEM (GLO-30), %1</p>")
                .arg(QString::fromUtf8(world::kCopernicusAttribution).toHtmlEscaped());
    QMessageBox::about(this, tr("About vormelin-earth"), text);
}

}  // namespace vormelin::earth
