// The shaded relief of the view, always 4:3 (letterboxed in the widget),
// with pan by dragging, zoom by the wheel, framing to a rectangle dragged
// with Shift, the latest run's points on top, and the aids for framing a
// survey area: a scale bar, an elevation legend, a graticule and a preview
// of a sampling grid's nodes. Painting never reads terrain: it
// draws the latest picture EarthState handed back, moved to the view as it
// is now until the picture of that view arrives.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "geodesy/GaussKruger.h"

#include "earth/dem/ViewGeometry.h"
#include "sampling/GridDensity.h"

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

    void setScaleBarShown(bool shown);
    bool scaleBarShown() const noexcept { return scaleBar_; }
    void setLegendShown(bool shown);
    bool legendShown() const noexcept { return legend_; }
    void setSampledPointsShown(bool shown);
    bool sampledPointsShown() const noexcept { return points_; }
    // Lines of latitude and longitude over the view, every graticuleStep()
    // degrees (a round step that draws 3 to 10 lines of longitude across).
    void setGraticuleShown(bool shown);
    bool graticuleShown() const noexcept { return graticule_; }
    double graticuleStep() const;
    // The grid whose nodes are drawn over the view, or none.
    void setGridPreview(std::optional<GridDensity> density);
    std::optional<GridDensity> gridPreview() const noexcept { return grid_; }

    // A site's boundary drawn over the relief and the grid preview: rings of
    // WGS 84 positions (holes among them), or none.
    void setBoundary(std::vector<std::vector<GeodeticPoint>> rings);
    const std::vector<std::vector<GeodeticPoint>>& boundary() const noexcept { return boundary_; }

    // The scale bar: a round length no longer than a quarter of the view.
    struct ScaleBar {
        double metres = 0;
        double pixels = 0;
        QString label;  // "500 m", "2 km"
    };
    ScaleBar scaleBar() const;
    // What the grid preview says: the node spacing, whether it is finer
    // than the terrain's pixels, and how many nodes have no terrain.
    QString gridNote() const;
    // The legend's rectangle in the widget (empty when hidden).
    QRectF legendRect() const;

signals:
    // "49.61234° N 6.12345° E: 312.4 m" and the plane coordinates there
    // (3-degree Gauss-Krüger zone, its number in front of the easting), or
    // why there is no elevation there.
    void cursorReport(const QString& text);
    // How the picture is coming on, or why it could not be drawn; empty when
    // it is complete.
    void pictureNote(const QString& text);
    void gridNoteChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void askForPicture();
    void askForPreview();
    void reportCursor(QPointF position);
    void drawNewPoints();
    void drawGrid(QPainter& painter) const;
    void drawScaleBar(QPainter& painter) const;
    void drawLegend(QPainter& painter) const;
    void drawGraticule(QPainter& painter) const;
    void drawBoundary(QPainter& painter) const;
    // Frames the view to a rectangle dragged with Shift, in widget positions.
    void frameTo(QPointF from, QPointF to);

    EarthState& state_;
    bool scaleBar_ = true;
    bool legend_ = true;
    bool points_ = true;
    bool graticule_ = false;
    std::optional<GridDensity> grid_;
    std::vector<std::vector<GeodeticPoint>> boundary_;
    // The run's points, drawn as they come in and shown at most every
    // kPointRepaintMs while a run goes on.
    QImage pointImage_;
    std::size_t pointsDrawn_ = 0;
    unsigned pointsRun_ = 0;
    QTimer pointRepaint_;
    std::optional<QPointF> dragStart_;
    // A rectangle being dragged with Shift: where it began and where it is.
    std::optional<QPointF> frameStart_;
    QPointF frameEnd_;
    dem::ViewFrame dragStartView_;
    std::optional<QPointF> cursor_;
};

}  // namespace vormelin::earth
