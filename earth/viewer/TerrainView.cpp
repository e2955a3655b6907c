#include "earth/viewer/TerrainView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "earth/viewer/EarthState.h"
#include "earth/dem/Dem.h"

namespace vormelin::earth {
namespace {

constexpr double kZoomPerNotch = 1.25;
constexpr int kPointRepaintMs = 40;
const QColor kNoTerrainColour(0xc8, 0xd4, 0xdc);

QColor tint(double t)
{
    // Low ground green, then ochre, brown and pale at the top of the view.
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr Stop kStops[] = {{0.0, 0x5a, 0x8f, 0x4e}, {0.35, 0xa8, 0xb0, 0x62}, {0.65, 0xc2, 0x95, 0x5a},
                                      {0.9, 0x9c, 0x72, 0x52}, {1.0, 0xee, 0xea, 0xe4}};
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t k = 1; k < std::size(kStops); ++k) {
        if (t <= kStops[k].at) {
            const Stop& a = kStops[k - 1];
            const Stop& b = kStops[k];
            const double u = (t - a.at) / (b.at - a.at);
            return QColor(static_cast<int>(a.r + (b.r - a.r) * u), static_cast<int>(a.g + (b.g - a.g) * u),
                          static_cast<int>(a.b + (b.b - a.b) * u));
        }
    }
    return QColor(kStops[4].r, kStops[4].g, kStops[4].b);
}

}  // namespace

QImage shadeRelief(const float* elevation, int width, int height, double cellSize)
{
    QImage image(width, height, QImage::Format_RGB32);
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t k = 0; k < count; ++k) {
        if (std::isfinite(elevation[k])) {
            low = std::min(low, elevation[k]);
            high = std::max(high, elevation[k]);
        }
    }
    const double range = high > low ? double(high) - low : 1.0;
    // Light from the north-west, 45 degrees up; relief exaggerated twice.
    constexpr double kAzimuth = 315 * std::numbers::pi / 180;
    constexpr double kAltitude = 45 * std::numbers::pi / 180;
    const double lightEast = std::sin(kAzimuth) * std::cos(kAltitude);
    const double lightNorth = std::cos(kAzimuth) * std::cos(kAltitude);
    const double lightUp = std::sin(kAltitude);
    const double z = 2.0 / (8 * cellSize);
    auto at = [&](int c, int r, float centre) {
        c = std::clamp(c, 0, width - 1);
        r = std::clamp(r, 0, height - 1);
        const float value = elevation[static_cast<std::size_t>(r) * width + c];
        return std::isfinite(value) ? double(value) : double(centre);
    };
    for (int r = 0; r < height; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int c = 0; c < width; ++c) {
            const float e = elevation[static_cast<std::size_t>(r) * width + c];
            if (!std::isfinite(e)) {
                line[c] = kNoTerrainColour.rgb();
                continue;
            }
            const double east = (at(c + 1, r - 1, e) + 2 * at(c + 1, r, e) + at(c + 1, r + 1, e))
                - (at(c - 1, r - 1, e) + 2 * at(c - 1, r, e) + at(c - 1, r + 1, e));
            const double north = (at(c - 1, r - 1, e) + 2 * at(c, r - 1, e) + at(c + 1, r - 1, e))
                - (at(c - 1, r + 1, e) + 2 * at(c, r + 1, e) + at(c + 1, r + 1, e));
            const double p = east * z;
            const double q = north * z;
            const double shade = std::max(0.0, (-p * lightEast - q * lightNorth + lightUp) / std::sqrt(1 + p * p + q * q));
            const QColor base = tint((e - low) / range);
            const double light = 0.3 + 0.85 * shade;
            line[c] = qRgb(std::min(255, static_cast<int>(base.red() * light)),
                           std::min(255, static_cast<int>(base.green() * light)),
                           std::min(255, static_cast<int>(base.blue() * light)));
        }
    }
    return image;
}

TerrainView::TerrainView(EarthState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setMouseTracking(true);
    setMinimumSize(320, 240);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&state_, &EarthState::viewChanged, this, [this] {
        reliefStale_ = true;
        update();
    });
    connect(&state_, &EarthState::demChanged, this, [this] {
        reliefStale_ = true;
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

void TerrainView::drawNewPoints()
{
    const QRectF area = viewRect();
    const auto& run = state_.runPoints();
    if (points_.size() != area.size().toSize() || pointsRun_ != state_.runNumber()) {
        pointsRun_ = state_.runNumber();
        points_ = QImage(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        points_.fill(Qt::transparent);
        pointsDrawn_ = 0;
    }
    if (points_.isNull() || pointsDrawn_ == run.size())
        return;
    QPainter painter(&points_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = std::clamp(area.width() / 300, 1.5, 3.5);
    for (; pointsDrawn_ < run.size(); ++pointsDrawn_) {
        const QueriedPoint& point = run[pointsDrawn_];
        painter.setBrush(point.hasTerrain ? QColor(0xd0, 0x10, 0x10) : QColor(0x20, 0x20, 0x20));
        painter.drawEllipse(widgetPoint(point.x, point.y) - area.topLeft(), radius, radius);
    }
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

void TerrainView::renderRelief(QSize size)
{
    problem_.clear();
    relief_ = QImage();
    dem::Dem* dem = state_.dem();
    if (!dem) {
        problem_ = tr("No DEM is open: open one from the File menu.");
    } else if (size.width() > 0 && size.height() > 0) {
        const auto raster = dem->readView(state_.view(), size.width(), size.height());
        if (!raster)
            problem_ = QString::fromStdString(raster.error());
        else
            relief_ = shadeRelief(raster->elevation.data(), raster->width, raster->height,
                                  state_.view().width / raster->width);
    }
    reliefStale_ = false;
    emit reliefProblem(problem_);
}

void TerrainView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF area = viewRect();
    const QSize size = area.size().toSize();
    if (reliefStale_ || (!relief_.isNull() && relief_.size() != size) || (relief_.isNull() && problem_.isEmpty()))
        renderRelief(size);
    painter.fillRect(area, kNoTerrainColour);
    if (!relief_.isNull())
        painter.drawImage(area.topLeft(), relief_);
    if (!problem_.isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, problem_);
    }
    drawNewPoints();
    if (!points_.isNull())
        painter.drawImage(area.topLeft(), points_);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void TerrainView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragStart_ = event->position();
        dragStartView_ = state_.view();
        setCursor(Qt::ClosedHandCursor);
    }
}

void TerrainView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragStart_) {
        const QRectF area = viewRect();
        const QPointF delta = event->position() - *dragStart_;
        const GeodeticPoint centre = dem::viewPosition(dragStartView_, -2 * delta.x() / area.width(),
                                                          2 * delta.y() / area.height());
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
        dragStart_.reset();
        unsetCursor();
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
    emit cursorReport(QString());
}

void TerrainView::reportCursor(QPointF position)
{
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
    dem::Dem* dem = state_.dem();
    if (!dem) {
        text += tr("no DEM");
    } else {
        try {
            const dem::DemSample sample = dem->sample(ground);
            if (sample.hasTerrain())
                text += QStringLiteral("%1 m").arg(sample.altitude, 0, 'f', 1);
            else if (sample.kind == dem::DemSample::Kind::noData)
                text += tr("no data");
            else
                text += tr("outside the DEM");
        } catch (const dem::DemError& error) {
            text += QString::fromStdString(error.what());
        }
    }
    emit cursorReport(text);
}

}  // namespace vormelin::earth
