// The viewer's widgets: the view stays 4:3 whatever the window, dragging
// moves the ground with the mouse, the wheel zooms about the cursor, and the
// service answers from the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "earth/viewer/EarthService.h"
#include "earth/viewer/EarthState.h"
#include "earth/viewer/TerrainView.h"

namespace vormelin::earth {
namespace {

const QString kSampleDem = QStringLiteral(VORMELIN_SAMPLE_DEM);

struct Shown {
    EarthState state;
    TerrainView view{state};

    explicit Shown(QSize size)
    {
        state.openDem(kSampleDem);
        state.setView({49.6, 6.1, 20000});
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    GeodeticPoint groundAt(QPointF point) const
    {
        const dem::ViewPoint at = view.viewPointAt(point);
        return dem::viewPosition(state.view(), at.x, at.y);
    }
};

TEST(TerrainView, ViewIsFourByThreeInAnyWindow)
{
    for (const QSize size : {QSize(800, 600), QSize(1000, 400), QSize(300, 900), QSize(641, 479)}) {
        Shown shown(size);
        const QRectF area = shown.view.viewRect();
        EXPECT_NEAR(area.width() * 3, area.height() * 4, 4) << size.width() << "x" << size.height();
        EXPECT_TRUE(QRectF(shown.view.rect()).contains(area));
        EXPECT_TRUE(area.width() >= size.width() - 1 || area.height() >= size.height() - 1);
        // (−1, −1) is the bottom-left corner, (+1, +1) the top-right one.
        EXPECT_EQ(shown.view.widgetPoint(-1, -1), area.bottomLeft());
        EXPECT_EQ(shown.view.widgetPoint(1, 1), area.topRight());
    }
}

TEST(TerrainView, DraggingMovesTheGroundWithTheMouse)
{
    Shown shown(QSize(800, 600));
    const GeodeticPoint grabbed = shown.groundAt(QPointF(300, 200));
    QTest::mousePress(&shown.view, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(&shown.view, QPoint(360, 260));
    QTest::mouseMove(&shown.view, QPoint(420, 320));
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, QPoint(420, 320));
    // Within a tenth of a screen pixel (25 m here): the view's scale changes
    // a little with its centre latitude.
    const GeodeticPoint under = shown.groundAt(QPointF(420, 320));
    EXPECT_NEAR(under.latitude, grabbed.latitude, 2e-5);
    EXPECT_NEAR(under.longitude, grabbed.longitude, 3e-5);
    EXPECT_EQ(shown.state.view().width, 20000);
}

TEST(TerrainView, WheelZoomsAboutTheCursor)
{
    Shown shown(QSize(800, 600));
    const QPointF cursor(600, 150);
    const GeodeticPoint before = shown.groundAt(cursor);
    QWheelEvent wheel(cursor, shown.view.mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&shown.view, &wheel);
    EXPECT_NEAR(shown.state.view().width, 16000, 1e-6);
    const GeodeticPoint after = shown.groundAt(cursor);
    EXPECT_NEAR(after.latitude, before.latitude, 1e-5);
    EXPECT_NEAR(after.longitude, before.longitude, 1e-5);
}

TEST(TerrainView, QueriedPointsAppearOverTheRelief)
{
    Shown shown(QSize(800, 600));
    EarthService service(shown.state);
    double longitude = 0, altitude = 0;
    service.PointOnTerrain(-1, -1, longitude, altitude);
    service.PointOnTerrain(0.25, 0.5, longitude, altitude);
    QTest::qWait(100);
    const QImage picture = shown.view.grab().toImage();
    // The corner's dot, a pixel inside the view; the other dot's centre.
    const QPointF corner = shown.view.widgetPoint(-1, -1) + QPointF(1, -2);
    for (const QPointF at : {corner, shown.view.widgetPoint(0.25, 0.5)}) {
        const QColor dot = picture.pixelColor(at.toPoint());
        EXPECT_GT(dot.red(), 150) << at.x() << "," << at.y();
        EXPECT_LT(dot.green(), 80) << at.x() << "," << at.y();
    }
    // A new run drops the old run's points.
    service.PointOnTerrain(-1, -1, longitude, altitude);
    QTest::qWait(100);
    const QColor gone = shown.view.grab().toImage().pixelColor(shown.view.widgetPoint(0.25, 0.5).toPoint());
    EXPECT_FALSE(gone.red() > 150 && gone.green() < 80);
}

TEST(EarthService, AnswersFromTheViewAndKeepsTheRunsPoints)
{
    EarthState state;
    EarthService service(state);
    double longitude = 0, altitude = 0;
    EXPECT_EQ(service.PointOnTerrain(0, 0, longitude, altitude), 0);  // no DEM yet
    state.openDem(kSampleDem);
    state.setView({49.6, 6.1, 20000});
    const double latitude = service.PointOnTerrain(-1, -1, longitude, altitude);
    const GeodeticPoint corner = dem::viewPosition(state.view(), -1, -1);
    EXPECT_EQ(latitude, corner.latitude);
    EXPECT_EQ(longitude, corner.longitude);
    EXPECT_EQ(altitude, state.dem()->sample(corner).altitude);
    service.PointOnTerrain(0.5, -1, longitude, altitude);
    EXPECT_EQ(state.runPoints().size(), 2u);
    service.PointOnTerrain(-1, -1, longitude, altitude);  // a new run
    EXPECT_EQ(state.runPoints().size(), 1u);
    service.SetView(49.7, 6.0, 10000);
    EXPECT_TRUE(state.runPoints().empty());
    double width = 0;
    EXPECT_EQ(service.View(longitude, width), 49.7);
    EXPECT_EQ(longitude, 6.0);
    EXPECT_EQ(width, 10000);
}

}  // namespace
}  // namespace vormelin::earth

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
