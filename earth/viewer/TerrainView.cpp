#include "earth/viewer/TerrainView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "earth/viewer/EarthState.h"
#include "earth/viewer/Relief.h"
#include "geodesy/GaussKruger.h"
#include "sampling/GridSampling.h"

namespace vormelin::earth {
namespace {

constexpr double kZoomPerNotch = 1.25;
constexpr int kPointRepaintMs = 40;

bool sameView(const dem::ViewFrame& a, const dem::ViewFrame& b) noexcept
{
    return a.latitude == b.latitude && a.longitude == b.longitude && a.width == b.width;
}

QString metresText(double metres)
{
    if (metres >= 1000)
        return QStringLiteral("%1 km").arg(metres / 1000, 0, 'g', 4);
    return QStringLiteral("%1 m").arg(metres, 0, 'g', 4);
}

QString densityText(GridDensity density)
{
    return QStringLiteral("%1×%2").arg(density.nodesPerRow()).arg(density.gridRows());
}

}  // namespace

TerrainView::TerrainView(EarthState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setMouseTracking(true);
    // A click on the view ends typing in the go-to bar, which then follows the view.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(320, 240);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&state_, &EarthState::viewChanged, this, [this] {
        askForPicture();
        askForPreview();
        if (cursor_)
            reportCursor(*cursor_);
    });
    connect(&state_, &EarthState::sourceChanged, this, [this] {
        askForPicture();
        askForPreview();
    });
    connect(&state_, &EarthState::pictureChanged, this, [this] {
        const Picture& picture = state_.picture();
        if (sameView(picture.view, state_.view()) && picture.sourceNumber == state_.sourceNumber())
            emit pictureNote(QString::fromStdString(picture.problem));
        if (cursor_)
            reportCursor(*cursor_);
        update();
    });
    connect(&state_, &EarthState::previewChanged, this, [this] {
        emit gridNoteChanged(gridNote());
        update();
    });
    pointRepaint_.setSingleShot(true);
    pointRepaint_.setInterval(kPointRepaintMs);
    connect(&pointRepaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&state_, &EarthState::runPointsChanged, this, [this] {
        if (!pointRepaint_.isActive())
            pointRepaint_.start();
    });
}

void TerrainView::askForPicture()
{
    const QSize size = viewRect().size().toSize();
    state_.requestPicture(size.width(), size.height());
}

void TerrainView::askForPreview()
{
    // Without a grid this stops a preview still being read.
    state_.requestPreview(grid_ ? *grid_ : GridDensity{});
    emit gridNoteChanged(gridNote());
    update();
}

void TerrainView::setScaleBarShown(bool shown)
{
    scaleBar_ = shown;
    update();
}

void TerrainView::setLegendShown(bool shown)
{
    legend_ = shown;
    update();
}

void TerrainView::setSampledPointsShown(bool shown)
{
    points_ = shown;
    update();
}

void TerrainView::setGraticuleShown(bool shown)
{
    graticule_ = shown;
    update();
}

double TerrainView::graticuleStep() const
{
    // Round steps of degrees, minutes and seconds, the widest first.
    static constexpr double kSteps[] = {10,          5,           2,           1,           0.5,        0.25,
                                        10.0 / 60,   5.0 / 60,    2.0 / 60,    1.0 / 60,    30.0 / 3600, 10.0 / 3600,
                                        5.0 / 3600,  2.0 / 3600,  1.0 / 3600,  0.5 / 3600,  0.2 / 3600,  0.1 / 3600};
    const dem::ViewFrame& view = state_.view();
    const double across = dem::viewPosition(view, 1, 0).longitude - dem::viewPosition(view, -1, 0).longitude;
    const double span = across > 0 ? across : across + 360;
    for (const double step : kSteps)
        if (span / step >= 3)
            return step;
    return kSteps[std::size(kSteps) - 1];
}

void TerrainView::setGridPreview(std::optional<GridDensity> density)
{
    grid_ = density && density->usable() ? density : std::nullopt;
    askForPreview();
}

QRectF TerrainView::viewRect() const
{
    const double w = width();
    const double h = height();
    const double viewWidth = std::min(w, h * 4 / 3);
    const double viewHeight = viewWidth * 3 / 4;
    return {std::floor((w - viewWidth) / 2), std::floor((h - viewHeight) / 2), std::floor(viewWidth),
            std::floor(viewHeight)};
}

QPointF TerrainView::widgetPoint(double x, double y) const
{
    const QRectF rect = viewRect();
    return {rect.left() + (x + 1) / 2 * rect.width(), rect.top() + (1 - y) / 2 * rect.height()};
}

dem::ViewPoint TerrainView::viewPointAt(QPointF position) const
{
    const QRectF rect = viewRect();
    return {(position.x() - rect.left()) / rect.width() * 2 - 1, 1 - (position.y() - rect.top()) / rect.height() * 2};
}

TerrainView::ScaleBar TerrainView::scaleBar() const
{
    const double metresPerPixel = state_.view().width / std::max(1.0, viewRect().width());
    const double most = state_.view().width / 4;
    double length = std::pow(10, std::floor(std::log10(most)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (length * step <= most) {
            length *= step;
            break;
        }
    }
    return {length, length / metresPerPixel, metresText(length)};
}

QString TerrainView::gridNote() const
{
    if (!grid_)
        return {};
    const GridDensity density = *grid_;
    const double spacing = state_.view().width / density.columnSteps;
    QString note = qtText(texts::kGridSpacing).arg(densityText(density), metresText(spacing));
    if (state_.source()) {
        const dem::ViewFrame& view = state_.view();
        if (const std::optional<double> pixelMetres =
                dem::pixelsWiderThanSpacing(state_.source()->pixelSize({view.latitude, view.longitude}),
                                            view.latitude, spacing))
            note += qtText(texts::kGridFinerThanPixels).arg(metresText(*pixelMetres));
    }
    const GridPreview& preview = state_.preview();
    if (preview.density == density && sameView(preview.view, state_.view())
        && preview.sourceNumber == state_.sourceNumber()) {
        if (!preview.problem.empty()) {
            note += qtText(texts::kGridNotChecked).arg(QString::fromStdString(preview.problem));
        } else if (!preview.hasTerrain.empty()) {
            const auto missing = std::count(preview.hasTerrain.begin(), preview.hasTerrain.end(), 0);
            note += missing == 0
                ? qtText(texts::kGridAllTerrain)
                : qtText(texts::kGridMissing).arg(missing).arg(preview.hasTerrain.size());
        }
    } else if (state_.source()) {
        note += qtText(texts::kGridChecking);
    }
    return note;
}

void TerrainView::drawNewPoints()
{
    const QRectF area = viewRect();
    const auto& run = state_.runPoints();
    if (pointImage_.size() != area.size().toSize() || pointsRun_ != state_.runNumber()) {
        pointsRun_ = state_.runNumber();
        pointImage_ = QImage(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        pointImage_.fill(Qt::transparent);
        pointsDrawn_ = 0;
    }
    if (pointImage_.isNull() || pointsDrawn_ == run.size())
        return;
    QPainter painter(&pointImage_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = std::clamp(area.width() / 300, 1.5, 3.5);
    for (; pointsDrawn_ < run.size(); ++pointsDrawn_) {
        const QueriedPoint& point = run[pointsDrawn_];
        painter.setBrush(point.hasTerrain ? QColor(0xd0, 0x10, 0x10) : QColor(0x20, 0x20, 0x20));
        painter.drawEllipse(widgetPoint(point.x, point.y) - area.topLeft(), radius, radius);
    }
}

void TerrainView::drawGrid(QPainter& painter) const
{
    if (!grid_)
        return;
    const GridDensity density = *grid_;
    const GridPreview& preview = state_.preview();
    const bool checked = preview.density == density && sameView(preview.view, state_.view())
        && preview.sourceNumber == state_.sourceNumber()
        && preview.hasTerrain.size() == static_cast<std::size_t>(density.nodeCount());
    const double radius = std::clamp(viewRect().width() / 400, 1.5, 3.0);
    painter.setRenderHint(QPainter::Antialiasing);
    std::size_t k = 0;
    for (int i = 1; i <= density.gridRows(); ++i) {
        for (int j = 1; j <= density.nodesPerRow(); ++j, ++k) {
            const QPointF at = widgetPoint(gridNodeX(j, density), gridNodeY(i, density));
            if (checked && !preview.hasTerrain[k]) {
                painter.setPen(QPen(QColor(0xe0, 0x00, 0x00), 2));
                const double d = radius + 1.5;
                painter.drawLine(at + QPointF(-d, -d), at + QPointF(d, d));
                painter.drawLine(at + QPointF(-d, d), at + QPointF(d, -d));
            } else {
                painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
                painter.setBrush(QColor(0xff, 0xff, 0xff, 0xc0));
                painter.drawEllipse(at, radius, radius);
            }
        }
    }
}

void TerrainView::setBoundary(std::vector<std::vector<GeodeticPoint>> rings)
{
    boundary_ = std::move(rings);
    update();
}

void TerrainView::drawBoundary(QPainter& painter) const
{
    if (boundary_.empty())
        return;
    const dem::ViewFrame& view = state_.view();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const std::vector<GeodeticPoint>& ring : boundary_) {
        QPolygonF polygon;
        for (const GeodeticPoint& vertex : ring) {
            const dem::ViewPoint at = dem::viewPointOf(view, vertex);
            polygon << widgetPoint(at.x, at.y);
        }
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0xff, 0xd0, 0x00), 2));
    painter.setBrush(QColor(0xff, 0xd0, 0x00, 0x30));
    painter.drawPath(path);
}

void TerrainView::drawGraticule(QPainter& painter) const
{
    if (!graticule_)
        return;
    const dem::ViewFrame& view = state_.view();
    const double step = graticuleStep();
    const QRectF area = viewRect();
    const GeodeticPoint southWest = dem::viewPosition(view, -1, -1);
    const GeodeticPoint northEast = dem::viewPosition(view, 1, 1);
    double west = southWest.longitude;
    double east = northEast.longitude;
    if (east < west)
        east += 360;
    // Degrees as a surveyor reads them: 49°36′30″.
    const auto label = [step](double degrees, char positive, char negative) {
        const double seconds = std::round(std::fabs(degrees) * 36000) / 10;
        const long long whole = static_cast<long long>(seconds);
        QString text = QStringLiteral("%1°").arg(whole / 3600);
        if (step < 1)
            text += QStringLiteral("%1′").arg((whole / 60) % 60, 2, 10, QLatin1Char('0'));
        if (step < 1.0 / 60)
            text += QStringLiteral("%1″").arg(seconds - static_cast<double>(whole / 60 * 60), 0, 'g', 3);
        return text + QLatin1Char(degrees < 0 ? negative : positive);
    };
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QColor line(0x20, 0x30, 0x80, 0xb0);
    for (double longitude = std::ceil(west / step) * step; longitude <= east; longitude += step) {
        const double x = dem::viewPointOf(view, {view.latitude, longitude}).x;
        const double at = widgetPoint(x, 0).x();
        painter.setPen(QPen(line, 1));
        painter.drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
        painter.setPen(line);
        const double shown = longitude > 180 ? longitude - 360 : longitude;
        painter.drawText(QPointF(at + 3, area.top() + 12), label(shown, 'E', 'W'));
    }
    for (double latitude = std::ceil(southWest.latitude / step) * step; latitude <= northEast.latitude;
         latitude += step) {
        const double y = dem::viewPointOf(view, {latitude, view.longitude}).y;
        const double at = widgetPoint(0, y).y();
        painter.setPen(QPen(line, 1));
        painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
        painter.setPen(line);
        painter.drawText(QPointF(area.left() + 3, at - 3), label(latitude, 'N', 'S'));
    }
}

void TerrainView::drawScaleBar(QPainter& painter) const
{
    if (!scaleBar_)
        return;
    const ScaleBar bar = scaleBar();
    const QRectF area = viewRect();
    const QPointF start = area.bottomLeft() + QPointF(16, -18);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double labelWidth = painter.fontMetrics().horizontalAdvance(bar.label);
    painter.fillRect(QRectF(start + QPointF(-6, -20), QSizeF(std::max(bar.pixels, labelWidth) + 12, 28)),
                     QColor(255, 255, 255, 190));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(start, start + QPointF(bar.pixels, 0));
    painter.drawLine(start + QPointF(0, -5), start + QPointF(0, 3));
    painter.drawLine(start + QPointF(bar.pixels, -5), start + QPointF(bar.pixels, 3));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(start + QPointF(0, -20), QSizeF(bar.pixels + 60, 14)), Qt::AlignLeft | Qt::AlignVCenter,
                     bar.label);
}

QRectF TerrainView::legendRect() const
{
    if (!legend_)
        return {};
    const QRectF area = viewRect();
    return {area.right() - 96, area.top() + 12, 84, 16 + 16.0 * static_cast<double>(elevationRamp().size() - 1)};
}

void TerrainView::drawLegend(QPainter& painter) const
{
    const QRectF box = legendRect();
    if (box.isEmpty())
        return;
    painter.fillRect(box, QColor(255, 255, 255, 200));
    // One band a stop, the highest at the top; the stop just above 0 m that
    // sets land apart from sea is the foot of the lowest land band.
    std::vector<RampStop> shown;
    for (const RampStop& stop : elevationRamp())
        if (stop.metres <= 0 || stop.metres >= 1)
            shown.insert(shown.begin(), stop);
    const double bandHeight = (box.height() - 16) / static_cast<double>(shown.size());
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const QRectF band(box.left() + 6, box.top() + 8 + static_cast<double>(k) * bandHeight, 18, bandHeight);
        painter.fillRect(band, qtColour(elevationColour(shown[k].metres)));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(band);
        painter.setPen(Qt::black);
        const double metres = shown[k].metres;
        const QString label = metres < 0 ? QStringLiteral("%1 m").arg(metres, 0, 'f', 0)
            : metres == 0                ? qtText(texts::kSeaLegend)
                                         : metresText(metres);
        painter.drawText(QRectF(band.right() + 4, band.top(), box.right() - band.right() - 6, bandHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(box);
}

void TerrainView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF area = viewRect();
    painter.fillRect(area, qtColour(noTerrainColour()));
    painter.save();
    painter.setClipRect(area);
    const Picture& picture = state_.picture();
    if (!picture.relief.empty() && picture.sourceNumber == state_.sourceNumber()) {
        // Where the picture's view lies in the view as it is now.
        const dem::ViewFrame& now = state_.view();
        const dem::ViewPoint topLeft = dem::viewPointOf(now, dem::viewPosition(picture.view, -1, 1));
        const dem::ViewPoint bottomRight = dem::viewPointOf(now, dem::viewPosition(picture.view, 1, -1));
        const QRectF target(widgetPoint(topLeft.x, topLeft.y), widgetPoint(bottomRight.x, bottomRight.y));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, picture.relief.width < area.width());
        // The picture's pixels as they are, not copied.
        const QImage relief(reinterpret_cast<const uchar*>(picture.relief.pixels.data()), picture.relief.width,
                            picture.relief.height, QImage::Format_RGB32);
        painter.drawImage(target, relief);
        // The parts that could not be read (a tile not fetched): hatched
        // over the no-terrain colour, their reason in the status line.
        const double across = target.width() / std::max(1, picture.raster.width);
        const double down = target.height() / std::max(1, picture.raster.height);
        for (const dem::UnreadPart& part : picture.raster.unread)
            painter.fillRect(QRectF(target.left() + part.left * across, target.top() + part.top * down,
                                    (part.right - part.left) * across, (part.bottom - part.top) * down),
                             QBrush(qtColour(unreadColour()), Qt::BDiagPattern));
    }
    // A picture that could not be read at all says why across the view.
    if (picture.complete && !picture.problem.empty() && picture.raster.unread.empty()
        && sameView(picture.view, state_.view())) {
        painter.setPen(Qt::black);
        painter.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString(picture.problem));
    }
    if (points_) {
        drawNewPoints();
        if (!pointImage_.isNull())
            painter.drawImage(area.topLeft(), pointImage_);
    }
    drawGrid(painter);
    drawGraticule(painter);
    drawBoundary(painter);
    if (frameStart_) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 1, Qt::DashLine));
        painter.setBrush(QColor(0xff, 0xff, 0xff, 0x40));
        painter.drawRect(QRectF(*frameStart_, frameEnd_).normalized());
    }
    painter.restore();
    drawScaleBar(painter);
    drawLegend(painter);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void TerrainView::resizeEvent(QResizeEvent*)
{
    askForPicture();
}

void TerrainView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        frameStart_ = event->position();
        frameEnd_ = event->position();
        setCursor(Qt::CrossCursor);
    } else if (event->button() == Qt::LeftButton) {
        dragStart_ = event->position();
        dragStartView_ = state_.view();
        setCursor(Qt::ClosedHandCursor);
    }
}

void TerrainView::mouseMoveEvent(QMouseEvent* event)
{
    if (frameStart_) {
        frameEnd_ = event->position();
        update();
    } else if (dragStart_) {
        const QRectF area = viewRect();
        const QPointF delta = event->position() - *dragStart_;
        const GeodeticPoint centre =
            dem::viewPosition(dragStartView_, -2 * delta.x() / area.width(), 2 * delta.y() / area.height());
        try {
            state_.setView({centre.latitude, centre.longitude, dragStartView_.width});
        } catch (const std::exception&) {
            // Dragged towards a pole: stay where the view still works.
        }
    }
    reportCursor(event->position());
}

void TerrainView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (frameStart_) {
            const QPointF from = *frameStart_;
            frameStart_.reset();
            frameTo(from, event->position());
            update();
        }
        dragStart_.reset();
        unsetCursor();
    }
}

void TerrainView::frameTo(QPointF from, QPointF to)
{
    // A click, or a rectangle of a few pixels, is no frame.
    if (std::fabs(to.x() - from.x()) < 4 && std::fabs(to.y() - from.y()) < 4)
        return;
    const dem::ViewPoint a = viewPointAt(from);
    const dem::ViewPoint b = viewPointAt(to);
    const dem::ViewFrame view = state_.view();
    // The rectangle's centre at the centre; wide enough that all of it is
    // in the 4:3 view (x spans 2 across the width, y 2 across the height).
    const GeodeticPoint centre = dem::viewPosition(view, (a.x + b.x) / 2, (a.y + b.y) / 2);
    const double width = view.width / 2 * std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    try {
        state_.setView({centre.latitude, centre.longitude, width});
    } catch (const std::exception&) {
        // Narrower than the narrowest view: stay.
    }
}

void TerrainView::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const double factor = std::pow(kZoomPerNotch, notches);
    const dem::ViewFrame view = state_.view();
    // Keep the ground under the cursor where it is.
    const dem::ViewPoint under = viewPointAt(event->position());
    const double keep = 1 - 1 / factor;
    const GeodeticPoint centre = dem::viewPosition(view, under.x * keep, under.y * keep);
    try {
        state_.setView({centre.latitude, centre.longitude, view.width / factor});
    } catch (const std::exception&) {
        // Past the widest or narrowest view: stay.
    }
    reportCursor(event->position());
}

void TerrainView::leaveEvent(QEvent*)
{
    cursor_.reset();
    emit cursorReport(QString());
}

void TerrainView::reportCursor(QPointF position)
{
    cursor_ = position;
    const dem::ViewPoint point = viewPointAt(position);
    if (!dem::isViewPoint(point.x, point.y)) {
        emit cursorReport(QString());
        return;
    }
    const GeodeticPoint ground = dem::viewPosition(state_.view(), point.x, point.y);
    QString text = QStringLiteral("%1° %2 %3° %4: ")
                       .arg(std::fabs(ground.latitude), 0, 'f', 5)
                       .arg(ground.latitude >= 0 ? QLatin1Char('N') : QLatin1Char('S'))
                       .arg(std::fabs(ground.longitude), 0, 'f', 5)
                       .arg(ground.longitude >= 0 ? QLatin1Char('E') : QLatin1Char('W'));
    // The elevation shown there, from the picture of this very view.
    const Picture& picture = state_.picture();
    if (!state_.source()) {
        text += qtText(texts::kNoTerrainOpenAtCursor);
    } else if (!sameView(picture.view, state_.view()) || picture.sourceNumber != state_.sourceNumber()
               || picture.raster.width < 1) {
        text += QStringLiteral("…");
    } else {
        const int c = std::clamp(static_cast<int>((point.x + 1) / 2 * picture.raster.width), 0, picture.raster.width - 1);
        const int r =
            std::clamp(static_cast<int>((1 - point.y) / 2 * picture.raster.height), 0, picture.raster.height - 1);
        const float elevation = picture.raster.at(c, r);
        if (std::isfinite(elevation))
            text += QStringLiteral("%1 m").arg(elevation, 0, 'f', 1);
        else
            text += picture.complete ? qtText(texts::kNoTerrainAtCursor) : QStringLiteral("…");
    }
    // Where the point lies on the plane, as vormelin-cli convert writes it
    // by default: 3-degree zone, its number in front of the easting.
    const PlanePoint plane = projectGaussKruger3(ground);
    text += QStringLiteral("; ")
        + QString::fromStdString(texts::fill(texts::kPlaneAtCursor,
                                             {std::to_string(gaussKrugerZone3(ground.longitude)),
                                              QString::number(plane.northing, 'f', 3).toStdString(),
                                              QString::number(plane.easting, 'f', 3).toStdString()}));
    emit cursorReport(text);
}

}  // namespace vormelin::earth
