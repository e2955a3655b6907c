#include "earth/viewer/TerrainView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "earth/viewer/EarthState.h"
#include "earth/viewer/Relief.h"
#include "earth/viewer/ViewerPresentation.h"

namespace vormelin::earth {
namespace {

constexpr int kPointRepaintMs = 40;

bool sameView(const dem::ViewFrame& a, const dem::ViewFrame& b) noexcept
{
    return a.latitude == b.latitude && a.longitude == b.longitude && a.width == b.width;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

WindowRect windowRect(const QRectF& rect)
{
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

WindowPoint windowPointOf(QPointF point)
{
    return {point.x(), point.y()};
}

QRectF qtRect(const WindowRect& rect)
{
    return {rect.left, rect.top, rect.width, rect.height};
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
    return earth::graticuleStep(state_.view());
}

void TerrainView::setGridPreview(std::optional<GridDensity> density)
{
    grid_ = density && density->usable() ? density : std::nullopt;
    askForPreview();
}

QRectF TerrainView::viewRect() const
{
    return qtRect(viewArea(width(), height()));
}

QPointF TerrainView::widgetPoint(double x, double y) const
{
    const WindowPoint at = windowPoint(windowRect(viewRect()), x, y);
    return {at.x, at.y};
}

dem::ViewPoint TerrainView::viewPointAt(QPointF position) const
{
    return earth::viewPointAt(windowRect(viewRect()), windowPointOf(position));
}

TerrainView::ScaleBar TerrainView::scaleBar() const
{
    const earth::ScaleBar bar = earth::scaleBar(state_.view(), viewRect().width());
    return {bar.metres, bar.pixels, fromUtf8(bar.label)};
}

QString TerrainView::gridNote() const
{
    return fromUtf8(earth::gridNote(state_, grid_));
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
    const GridNodes grid = gridNodes(state_, *grid_);
    const double radius = std::clamp(viewRect().width() / 400, 1.5, 3.0);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t k = 0; k < grid.nodes.size(); ++k) {
        const QPointF at = widgetPoint(grid.nodes[k].x, grid.nodes[k].y);
        if (!grid.hasTerrain.empty() && !grid.hasTerrain[k]) {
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
    const QRectF area = viewRect();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QColor line(0x20, 0x30, 0x80, 0xb0);
    for (const GraticuleLine& drawn : graticuleLines(state_.view(), windowRect(area))) {
        painter.setPen(QPen(line, 1));
        if (drawn.meridian)
            painter.drawLine(QPointF(drawn.at, area.top()), QPointF(drawn.at, area.bottom()));
        else
            painter.drawLine(QPointF(area.left(), drawn.at), QPointF(area.right(), drawn.at));
        painter.setPen(line);
        painter.drawText(drawn.meridian ? QPointF(drawn.at + 3, area.top() + 12) : QPointF(area.left() + 3, drawn.at - 3),
                         fromUtf8(drawn.label));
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
    return qtRect(legendBox(windowRect(viewRect())));
}

void TerrainView::drawLegend(QPainter& painter) const
{
    const QRectF box = legendRect();
    if (box.isEmpty())
        return;
    painter.fillRect(box, QColor(255, 255, 255, 200));
    const std::vector<LegendBand> bands = legendBands();
    const double bandHeight = (box.height() - 16) / static_cast<double>(bands.size());
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const QRectF band(box.left() + 6, box.top() + 8 + static_cast<double>(k) * bandHeight, 18, bandHeight);
        painter.fillRect(band, qtColour(bands[k].colour));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(band);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(band.right() + 4, band.top(), box.right() - band.right() - 6, bandHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, fromUtf8(bands[k].label));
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
        const QPointF delta = event->position() - *dragStart_;
        // Dragged towards a pole: stay where the view still works.
        if (const auto view = draggedView(dragStartView_, windowRect(viewRect()), delta.x(), delta.y()))
            state_.setView(*view);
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
    // Narrower than the narrowest view, or no frame at all: stay.
    if (const auto view = framedView(state_.view(), windowRect(viewRect()), windowPointOf(from), windowPointOf(to)))
        state_.setView(*view);
}

void TerrainView::wheelEvent(QWheelEvent* event)
{
    // Past the widest or narrowest view: stay.
    if (const auto view = zoomedView(state_.view(), viewPointAt(event->position()), event->angleDelta().y() / 120.0))
        state_.setView(*view);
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
    emit cursorReport(fromUtf8(earth::cursorReport(state_, viewPointAt(position))));
}

}  // namespace vormelin::earth
