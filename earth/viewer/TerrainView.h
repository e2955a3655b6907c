// The shaded relief of the view, always 4:3 (letterboxed in the widget),
// with pan by dragging, zoom by the wheel and the latest run's points on top.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "earth/dem/ViewGeometry.h"

namespace vormelin::earth {

class EarthState;

class TerrainView : public QWidget {
    Q_OBJECT

public:
    explicit TerrainView(EarthState& state, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {800, 600}; }

    // The widget position of a normalized view position and back, in the
    // 4:3 rectangle the view is drawn in.
    QRectF viewRect() const;
    QPointF widgetPoint(double x, double y) const;
    dem::ViewPoint viewPointAt(QPointF widgetPosition) const;

signals:
    // "49.61234° N 6.12345° E: 312.4 m", or why there is no elevation there.
    void cursorReport(const QString& text);
    // Why the relief could not be drawn, empty when it could.
    void reliefProblem(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void renderRelief(QSize size);
    void reportCursor(QPointF position);
    void drawNewPoints();


    EarthState& state_;
    QImage relief_;
    bool reliefStale_ = true;
    QString problem_;
    // The run's points, drawn as they come in and shown at most every
    // kPointRepaintMs while a run goes on.
    QImage points_;
    std::size_t pointsDrawn_ = 0;
    unsigned pointsRun_ = 0;
    QTimer pointRepaint_;
    std::optional<QPointF> dragStart_;
    dem::ViewFrame dragStartView_;
};

// Shaded relief of an elevation grid (row 0 north, NaN without terrain),
// cellSize metres a pixel.
QImage shadeRelief(const float* elevation, int width, int height, double cellSize);

}  // namespace vormelin::earth
