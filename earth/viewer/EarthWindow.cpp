#include "earth/viewer/EarthWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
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

EarthWindow::EarthWindow(EarthState& state, QWidget* parent)
    : QMainWindow(parent), state_(state), view_(new TerrainView(state, this))
{
    setCentralWidget(view_);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open DEM…"), QKeySequence::Open, this, &EarthWindow::openFile);
    file->addAction(tr("Open DEM &location…"), this, &EarthWindow::openLocation);
    file->addAction(tr("Open &world terrain"), this, &EarthWindow::openWorldTerrain);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(tr("&Whole DEM"), QKeySequence(Qt::Key_Home), &state_, [this] { state_.showWholeSource(); });
    QLineEdit* centreField = addFramingBar();
    QAction* goToAction = viewMenu->addAction(tr("&Go to…"), QKeySequence(Qt::CTRL | Qt::Key_G), this, [centreField] {
        centreField->setFocus();
        centreField->selectAll();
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

    addStatusLine();
    connect(&state_, &EarthState::openingChanged, this, [this] {
        if (state_.opening())
            showNote(tr("Opening the terrain…"));
    });
    connect(&state_, &EarthState::openFinished, this, [this](bool, const QString& message) { showNote(message); });
    connect(view_, &TerrainView::pictureNote, this, [this](const QString& text) {
        pictureNote_ = text;
        updateNotes();
    });
    setWindowTitle(tr("vormelin-earth"));
}

QLineEdit* EarthWindow::addFramingBar()
{
    // Where to look, and the grid a run would sample.
    QToolBar* framing = addToolBar(tr("Framing"));
    framing->setObjectName(QStringLiteral("framingBar"));
    framing->setMovable(false);
    framing->addWidget(new QLabel(tr(" Go to centre "), framing));
    auto* centreField = new QLineEdit(framing);
    centreField->setObjectName(QStringLiteral("goToCentre"));
    centreField->setPlaceholderText(QStringLiteral("31.05,114.2"));
    centreField->setToolTip(tr("Latitude and longitude of the centre, in degrees"));
    centreField->setMaximumWidth(170);
    framing->addWidget(centreField);
    framing->addWidget(new QLabel(tr(" width "), framing));
    auto* widthField = new QLineEdit(framing);
    widthField->setObjectName(QStringLiteral("goToWidth"));
    widthField->setPlaceholderText(tr("metres"));
    widthField->setMaximumWidth(90);
    framing->addWidget(widthField);
    framing->addWidget(new QLabel(tr(" m "), framing));
    auto* go = new QPushButton(tr("Go"), framing);
    go->setObjectName(QStringLiteral("goToButton"));
    framing->addWidget(go);
    const auto goTo = [this, centreField, widthField] {
        const Result<void, GoToError> moved =
            state_.goTo(centreField->text().toStdString(), widthField->text().toStdString());
        showNote(moved ? QString() : QString::fromStdString(moved.error().message));
    };
    connect(go, &QPushButton::clicked, this, goTo);
    connect(centreField, &QLineEdit::returnPressed, this, goTo);
    connect(widthField, &QLineEdit::returnPressed, this, goTo);
    framing->addSeparator();
    auto* gridChoice = new QComboBox(framing);
    gridChoice->setObjectName(QStringLiteral("gridPreview"));
    for (const GridChoice& choice : kGridChoices)
        gridChoice->addItem(QString::fromUtf8(choice.caption));
    framing->addWidget(gridChoice);
    auto* gridNote = new QLabel(framing);
    gridNote->setObjectName(QStringLiteral("gridNote"));
    framing->addWidget(gridNote);
    connect(gridChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        const GridDensity density = kGridChoices[std::clamp(index, 0, 4)].density;
        view_->setGridPreview(density.usable() ? std::optional<GridDensity>(density) : std::nullopt);
    });
    connect(view_, &TerrainView::gridNoteChanged, gridNote, &QLabel::setText);
    return centreField;
}

void EarthWindow::addStatusLine()
{
    // Notes, the data's credit, the view's centre and width, the elevation under the cursor.
    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("note"));
    auto* credit = new QLabel(this);
    credit->setObjectName(QStringLiteral("credit"));
    auto* centre = new QLabel(this);
    auto* width = new QLabel(this);
    auto* cursor = new QLabel(this);
    statusBar()->addWidget(noteLabel_, 1);
    for (QLabel* label : {credit, centre, width, cursor})
        statusBar()->addPermanentWidget(label);

    const auto showView = [this, centre, width] {
        const auto& view = state_.view();
        centre->setText(tr("centre %1° %2 %3° %4")
                            .arg(std::fabs(view.latitude), 0, 'f', 5)
                            .arg(view.latitude >= 0 ? QLatin1Char('N') : QLatin1Char('S'))
                            .arg(std::fabs(view.longitude), 0, 'f', 5)
                            .arg(view.longitude >= 0 ? QLatin1Char('E') : QLatin1Char('W')));
        width->setText(tr("width %1 m").arg(view.width, 0, 'f', 0));
    };
    connect(&state_, &EarthState::viewChanged, this, showView);
    connect(&state_, &EarthState::sourceChanged, this, [this, credit] {
        setWindowTitle(tr("%1 — vormelin-earth").arg(QFileInfo(QString::fromStdString(state_.sourceName())).fileName()));
        credit->setText(QString::fromStdString(state_.attribution()));
        credit->setVisible(!state_.attribution().empty());
    });
    connect(view_, &TerrainView::cursorReport, cursor, &QLabel::setText);
    credit->setVisible(false);
    showView();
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
