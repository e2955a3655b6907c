#include "earth/viewer/EarthWindow.h"

#include "survey/Boundary.h"
#include "survey/ogr/BoundaryFile.h"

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
#include <QTranslator>
#include <QVBoxLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QElapsedTimer>
#include <cmath>

#include "earth/viewer/EarthState.h"
#include "earth/viewer/TerrainView.h"
#include "earth/viewer/ViewerPresentation.h"
#include "earth/world/TileStore.h"
#include "earth/world/WorldTerrain.h"
#include "sampling/GridDensity.h"
#include "table/CellText.h"

namespace vormelin::earth {
namespace {

// The choices of the grid preview: none, then the four densities from the
// sparsest.
struct GridChoice {
    const char* caption;  // none: "No grid"
    GridDensity density;
};
constexpr GridChoice kGridChoices[] = {
    {nullptr, {}}, {"21×16", {20, 15}}, {"41×31", {40, 30}}, {"61×46", {60, 45}}, {"81×61", {80, 60}}};

// The system of a source's heights as the status line and About show it.
QString heightsText(const dem::TerrainSource& source)
{
    const HeightSystem heights = source.heightSystem();
    return heights.known() ? QString::fromStdString(heights.text()) : qtText(texts::kHeightsUnknown);
}

}  // namespace

EarthWindow::EarthWindow(EarthState& state, QWidget* parent)
    : QMainWindow(parent), state_(state), view_(new TerrainView(state, this))
{
    // The view, and beneath it the grid preview's note and the data's
    // credit, each wrapped to the window's width so that neither is ever
    // cut off.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 1);
    gridNote_ = new QLabel(central);
    gridNote_->setObjectName(QStringLiteral("gridNote"));
    gridNote_->setWordWrap(true);
    gridNote_->setContentsMargins(6, 0, 6, 0);
    gridNote_->setVisible(false);
    layout->addWidget(gridNote_);
    credit_ = new QLabel(central);
    credit_->setObjectName(QStringLiteral("credit"));
    credit_->setWordWrap(true);
    credit_->setContentsMargins(6, 0, 6, 2);
    credit_->setToolTip(qtText(texts::kCreditTip));
    credit_->setVisible(false);
    layout->addWidget(credit_);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(qtText(texts::kFileMenu));
    file->addAction(qtText(texts::kOpenDem), QKeySequence::Open, this, &EarthWindow::openFile);
    file->addAction(qtText(texts::kOpenDemLocation), this, &EarthWindow::openLocation);
    file->addAction(qtText(texts::kOpenWorld), this, &EarthWindow::openWorldTerrain);
    file->addAction(qtText(texts::kOpenBoundary), this, &EarthWindow::chooseBoundary)
        ->setObjectName(QStringLiteral("openBoundaryAction"));
    file->addSeparator();
    file->addAction(qtText(texts::kQuit), QKeySequence::Quit, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(qtText(texts::kViewMenu));
    viewMenu->addAction(qtText(texts::kWholeDem), QKeySequence(Qt::Key_Home), &state_,
                        [this] { state_.showWholeSource(); });
    QLineEdit* centreField = addFramingBar();
    QAction* goToAction =
        viewMenu->addAction(qtText(texts::kGoToMenu), QKeySequence(Qt::CTRL | Qt::Key_G), this, [centreField] {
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
    toggle(qtText(texts::kScaleBar), "scaleBarAction", view_->scaleBarShown(), &TerrainView::setScaleBarShown);
    toggle(qtText(texts::kLegend), "legendAction", view_->legendShown(), &TerrainView::setLegendShown);
    toggle(qtText(texts::kSampledPoints), "pointsAction", view_->sampledPointsShown(),
           &TerrainView::setSampledPointsShown);
    toggle(qtText(texts::kGraticule), "graticuleAction", view_->graticuleShown(), &TerrainView::setGraticuleShown);

    QMenu* help = menuBar()->addMenu(qtText(texts::kHelpMenu));
    help->addAction(qtText(texts::kAboutMenu), this, &EarthWindow::showAbout);

    addStatusLine();
    connect(&state_, &EarthState::openingChanged, this, [this] {
        if (state_.opening())
            showNote(qtText(texts::kOpeningNote));
    });
    connect(&state_, &EarthState::openFinished, this, [this](bool, const QString& message) { showNote(message); });
    connect(view_, &TerrainView::pictureNote, this, [this](const QString& text) {
        pictureNote_ = text;
        updateNotes();
    });
    setWindowTitle(QStringLiteral("vormelin-earth"));
}

QLineEdit* EarthWindow::addFramingBar()
{
    // Where to look, and the grid a run would sample.
    QToolBar* framing = addToolBar(qtText(texts::kFramingBar));
    framing->setObjectName(QStringLiteral("framingBar"));
    framing->setMovable(false);
    framing->addWidget(new QLabel(qtText(texts::kGoToCentre), framing));
    auto* centreField = new QLineEdit(framing);
    centreField->setObjectName(QStringLiteral("goToCentre"));
    centreField->setPlaceholderText(QStringLiteral("31.05,114.2"));
    centreField->setToolTip(qtText(texts::kCentreTip));
    centreField->setMaximumWidth(170);
    framing->addWidget(centreField);
    framing->addWidget(new QLabel(qtText(texts::kWidthLabel), framing));
    auto* widthField = new QLineEdit(framing);
    widthField->setObjectName(QStringLiteral("goToWidth"));
    widthField->setPlaceholderText(qtText(texts::kMetresPlaceholder));
    widthField->setMaximumWidth(90);
    framing->addWidget(widthField);
    framing->addWidget(new QLabel(qtText(texts::kMetresUnit), framing));
    auto* go = new QPushButton(qtText(texts::kGo), framing);
    go->setObjectName(QStringLiteral("goToButton"));
    framing->addWidget(go);
    // The fields show the view as it is (after a drag, a zoom, a bus call),
    // unless the user is typing into one.
    const auto follow = [this, centreField, widthField] {
        const dem::ViewFrame& view = state_.view();
        if (!(centreField->hasFocus() && centreField->isModified()))
            centreField->setText(QString::fromStdString(goToCentreText(view)));
        if (!(widthField->hasFocus() && widthField->isModified()))
            widthField->setText(QString::fromStdString(goToWidthText(view)));
    };
    const auto goTo = [this, centreField, widthField, follow] {
        const Result<void, GoToError> moved =
            state_.goTo(centreField->text().toStdString(), widthField->text().toStdString());
        showNote(moved ? QString() : QString::fromStdString(moved.error().message));
        if (moved) {
            // Gone there: the fields show it as the view does.
            centreField->setModified(false);
            widthField->setModified(false);
            follow();
        }
    };
    connect(go, &QPushButton::clicked, this, goTo);
    connect(centreField, &QLineEdit::returnPressed, this, goTo);
    connect(widthField, &QLineEdit::returnPressed, this, goTo);
    connect(&state_, &EarthState::viewChanged, this, follow);
    follow();
    framing->addSeparator();
    auto* gridChoice = new QComboBox(framing);
    gridChoice->setObjectName(QStringLiteral("gridPreview"));
    for (const GridChoice& choice : kGridChoices)
        gridChoice->addItem(choice.caption ? QString::fromUtf8(choice.caption) : qtText(texts::kNoGrid));
    framing->addWidget(gridChoice);
    connect(gridChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
        const GridDensity density = kGridChoices[std::clamp(index, 0, 4)].density;
        view_->setGridPreview(density.usable() ? std::optional<GridDensity>(density) : std::nullopt);
    });
    connect(view_, &TerrainView::gridNoteChanged, this, [this](const QString& note) {
        gridNote_->setText(note);
        gridNote_->setVisible(!note.isEmpty());
    });
    return centreField;
}

void EarthWindow::addStatusLine()
{
    // Notes, the view's centre and width, the elevation under the cursor.
    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("note"));
    auto* centre = new QLabel(this);
    auto* width = new QLabel(this);
    auto* cursor = new QLabel(this);
    cursor->setObjectName(QStringLiteral("cursorReport"));
    auto* heights = new QLabel(this);
    heights->setObjectName(QStringLiteral("heights"));
    heights->setToolTip(qtText(texts::kHeightsTip));
    statusBar()->addWidget(noteLabel_, 1);
    for (QLabel* label : {heights, centre, width, cursor})
        statusBar()->addPermanentWidget(label);

    const auto showView = [this, centre, width] {
        const auto& view = state_.view();
        centre->setText(QString::fromStdString(centreStatus(view)));
        width->setText(QString::fromStdString(widthStatus(view)));
    };
    connect(&state_, &EarthState::viewChanged, this, showView);
    connect(&state_, &EarthState::viewChanged, this, &EarthWindow::updateViewNote);
    connect(&state_, &EarthState::sourceChanged, this, [this, heights] {
        heights->setText(state_.source() ? qtText(texts::kHeightsStatus).arg(heightsText(*state_.source()))
                                         : QString());
        heights->setVisible(state_.source() != nullptr);
        updateViewNote();
        setWindowTitle(QString::fromStdString(earth::windowTitle(state_)));
        credit_->setText(QString::fromStdString(state_.attribution()));
        credit_->setVisible(!state_.attribution().empty());
    });
    connect(view_, &TerrainView::cursorReport, cursor, &QLabel::setText);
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
    for (const QString& part : {note_, viewNote_, pictureNote_})
        if (!part.isEmpty() && !parts.contains(part))
            parts << part;
    noteLabel_->setText(parts.join(QStringLiteral(" — ")));
    // All of it, where the status line is too narrow.
    noteLabel_->setToolTip(noteLabel_->text());
}

void EarthWindow::updateViewNote()
{
    QString note;
    if (state_.source()) {
        const dem::TerrainSource::FallbackCells found = state_.source()->fallbackCells(state_.view());
        if (!found.cells.empty()) {
            QString cells = QString::fromStdString(world::namedCells(found.cells));
            if (found.cells.size() > world::kNamedCells)
                cells += qtText(texts::kMoreCells).arg(found.cells.size());
            note = qtText(texts::kFallbackNote)
                       .arg(QString::fromStdString(state_.sourcePath()), cells, QString::fromStdString(found.fallback));
        }
    }
    if (note == viewNote_)
        return;
    viewNote_ = note;
    updateNotes();
}

void EarthWindow::openFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, qtText(texts::kOpenDemTitle), QString(), qtText(texts::kDemFilter));
    if (!path.isEmpty())
        openPath(path);
}

void EarthWindow::openLocation()
{
    bool ok = false;
    const QString path = QInputDialog::getText(this, qtText(texts::kOpenLocationTitle),
                                               qtText(texts::kOpenLocationPrompt), QLineEdit::Normal, QString(), &ok);
    if (ok && !path.trimmed().isEmpty())
        openPath(path.trimmed());
}

void EarthWindow::openPath(const QString& path)
{
    state_.openDem(path, false, [window = QPointer<EarthWindow>(this)](OpenEnd end, const QString& message) {
        if (end == OpenEnd::failed && window)
            QMessageBox::warning(window, qtText(texts::kCannotOpenDem), message);
    });
}

void EarthWindow::openWorldTerrain()
{
    state_.openWorld({}, [window = QPointer<EarthWindow>(this)](OpenEnd end, const QString& message) {
        if (end == OpenEnd::failed && window)
            QMessageBox::warning(window, qtText(texts::kCannotOpenWorld), message);
    });
}

void EarthWindow::chooseBoundary()
{
    const QString path = QFileDialog::getOpenFileName(this, qtText(texts::kOpenBoundaryTitle), QString(),
                                                      qtText(texts::kBoundaryFilter));
    if (path.isEmpty())
        return;
    if (const std::optional<QString> why = openBoundary(path))
        QMessageBox::warning(this, qtText(texts::kCannotOpenBoundary), *why);
}

std::optional<QString> EarthWindow::openBoundary(const QString& path)
{
    std::vector<std::string> notes;
    const auto parts = survey::ogr::readBoundaryDegrees({path.toStdString(), {}}, notes);
    if (!parts)
        return QString::fromStdString(parts.error().message);
    std::vector<std::vector<GeodeticPoint>> rings;
    for (const survey::BoundaryPart& part : *parts)
        for (std::size_t k = 0; k <= part.holes.size(); ++k) {
            std::vector<GeodeticPoint>& positions = rings.emplace_back();
            for (const PlanePoint& vertex : (k == 0 ? part.outer : part.holes[k - 1]).vertices)
                positions.push_back({vertex.northing, vertex.easting});
        }
    view_->setBoundary(std::move(rings));
    const double area = survey::areaOnEllipsoid(*parts);
    const bool chinese = texts::currentLanguage() == texts::Language::chinese;
    // 亩 for Chinese land, hectares otherwise.
    const double second = chinese ? area / (10000.0 / 15) : area / 10000;
    showNote(qtText(texts::kBoundaryArea)
                 .arg(QFileInfo(path).fileName())
                 .arg(QLocale::c().toString(area, 'f', 1))
                 .arg(QLocale::c().toString(second, 'f', 2)));
    return std::nullopt;
}

void EarthWindow::showAbout()
{
    QString about = qtText(texts::kAboutText).arg(QApplication::applicationVersion());
    if (state_.source())
    {
        about += qtText(texts::kAboutTerrain).arg(QString::fromStdString(state_.sourcePath()).toHtmlEscaped());
        about += qtText(texts::kAboutHeights).arg(heightsText(*state_.source()).toHtmlEscaped());
    }
    about += qtText(texts::kAboutWorld).arg(QString::fromUtf8(world::kCopernicusAttribution).toHtmlEscaped());
    QMessageBox::about(this, qtText(texts::kAboutTitle), about);
}

void EarthWindow::saveWhenDrawn(const QString& file, int timeoutMs,
                                std::function<void(bool saved, const QString& why)> done)
{
    auto* wait = new QTimer(this);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    connect(wait, &QTimer::timeout, this, [this, file, timeoutMs, done = std::move(done), started, wait] {
        const QSize asked = view_->viewRect().size().toSize();
        const bool drawn = drawnAtFullResolution(state_, asked.width(), asked.height());
        const bool nothingToDraw = !state_.opening() && !state_.source();
        if (!drawn && !nothingToDraw && started->elapsed() < timeoutMs)
            return;
        wait->stop();
        wait->deleteLater();
        if (nothingToDraw) {
            done(false, QString::fromStdString(
                            texts::fill(texts::kScreenshotNothingOpen, {notDrawnReason(state_), file.toStdString()})));
            return;
        }
        if (!drawn) {
            done(false, QString::fromStdString(texts::fill(
                            texts::kScreenshotNotDrawn, {QString::number(timeoutMs / 1000.0).toStdString(),
                                                         notDrawnReason(state_), file.toStdString()})));
            return;
        }
        // The picture is in the view; the window around it is painted with it.
        QApplication::processEvents();
        if (!grab().save(file, "PNG")) {
            done(false, QString::fromStdString(texts::fill(texts::kScreenshotNotWritten, {file.toStdString()})));
            return;
        }
        done(true, {});
    });
    wait->start(50);
}

void installViewerLanguage(QCoreApplication& app, const QLocale& locale)
{
    const texts::Language language = texts::languageOfLocale(locale.name().toStdString());
    texts::useLanguage(language);
    if (language != texts::Language::chinese)
        return;
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

}  // namespace vormelin::earth
