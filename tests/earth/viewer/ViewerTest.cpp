// The viewer's widgets and its service: the view stays 4:3 whatever the
// window, dragging moves the ground with the mouse, the wheel zooms about
// the cursor, the framing tools (go to, scale bar, legend, grid preview) do
// what they say, the service answers from the view, and a source that hangs
// (a server that never answers, a FIFO nobody writes to) never holds up the
// window, the bus or a newer opening.
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QInputMethodEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTranslator>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <filesystem>
#include <optional>
#include <cmath>

#include "earth/dem/Dem.h"
#include "earth/viewer/EarthService.h"
#include "earth/viewer/EarthState.h"
#include "earth/viewer/CentreText.h"
#include "earth/viewer/EarthWindow.h"
#include "earth/viewer/Relief.h"
#include "earth/viewer/TerrainView.h"
#include "geodesy/GaussKruger.h"
#include "sampling/GridSampling.h"
#include "bench/support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"
#include "support/WorldTiles.h"

namespace vormelin::earth {
namespace {

const QString kSampleDem = QStringLiteral(VORMELIN_SAMPLE_DEM);

bool sameView(const dem::ViewFrame& a, const dem::ViewFrame& b)
{
    return a.latitude == b.latitude && a.longitude == b.longitude && a.width == b.width;
}

// Opens the sample DEM and waits for it.
void openSample(EarthState& state)
{
    state.openDem(kSampleDem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.source() != nullptr; }, 10000));
}

// Waits until the picture of the current view is complete.
bool waitForPicture(EarthState& state)
{
    return QTest::qWaitFor(
        [&] { return state.picture().complete && sameView(state.picture().view, state.view()); }, 10000);
}

struct Shown {
    EarthState state;
    EarthWindow window{state};
    TerrainView& view = window.terrainView();

    explicit Shown(QSize size, dem::ViewFrame frame = {49.6, 6.1, 20000})
    {
        openSample(state);
        state.setView(frame);
        window.resize(size + QSize(0, 120));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view.resize(size);
        EXPECT_TRUE(waitForPicture(state));
    }

    GeodeticPoint groundAt(QPointF point) const
    {
        const dem::ViewPoint at = view.viewPointAt(point);
        return dem::viewPosition(state.view(), at.x, at.y);
    }

    QColor pixel(QPointF at) { return view.grab().toImage().pixelColor(at.toPoint()); }
};

bool reddish(const QColor& colour)
{
    return colour.red() > 150 && colour.green() < 80 && colour.blue() < 80;
}

TEST(TerrainView, ViewIsFourByThreeInAnyWindow)
{
    EarthState state;
    openSample(state);
    for (const QSize size : {QSize(800, 600), QSize(1000, 400), QSize(300, 900), QSize(641, 479)}) {
        TerrainView view(state);
        view.resize(size);
        const QRectF area = view.viewRect();
        EXPECT_NEAR(area.width() * 3, area.height() * 4, 4) << size.width() << "x" << size.height();
        EXPECT_TRUE(QRectF(view.rect()).contains(area));
        EXPECT_TRUE(area.width() >= size.width() - 1 || area.height() >= size.height() - 1);
        // (−1, −1) is the bottom-left corner, (+1, +1) the top-right one.
        EXPECT_EQ(view.widgetPoint(-1, -1), area.bottomLeft());
        EXPECT_EQ(view.widgetPoint(1, 1), area.topRight());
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

TEST(TerrainView, QueriedPointsAppearOverTheReliefAndCanBeHidden)
{
    Shown shown(QSize(800, 600));
    shown.view.setLegendShown(false);
    EarthService service(shown.state);
    double longitude = 0, altitude = 0;
    service.PointOnTerrain(-1, -1, longitude, altitude);
    service.PointOnTerrain(0.25, 0.5, longitude, altitude);
    QTest::qWait(100);
    // The corner's dot, a pixel inside the view; the other dot's centre.
    const QPointF corner = shown.view.widgetPoint(-1, -1) + QPointF(1, -2);
    for (const QPointF at : {corner, shown.view.widgetPoint(0.25, 0.5)})
        EXPECT_TRUE(reddish(shown.pixel(at))) << at.x() << "," << at.y();
    shown.view.setSampledPointsShown(false);
    EXPECT_FALSE(reddish(shown.pixel(shown.view.widgetPoint(0.25, 0.5))));
    shown.view.setSampledPointsShown(true);
    EXPECT_TRUE(reddish(shown.pixel(shown.view.widgetPoint(0.25, 0.5))));
    // A new run drops the old run's points.
    service.PointOnTerrain(-1, -1, longitude, altitude);
    QTest::qWait(100);
    EXPECT_FALSE(reddish(shown.pixel(shown.view.widgetPoint(0.25, 0.5))));
}

TEST(Framing, GoToACentreAndWidth)
{
    Shown shown(QSize(800, 600));
    auto* centre = shown.window.findChild<QLineEdit*>(QStringLiteral("goToCentre"));
    auto* width = shown.window.findChild<QLineEdit*>(QStringLiteral("goToWidth"));
    ASSERT_TRUE(centre && width);
    // The fields show the view; typed over.
    centre->selectAll();
    QTest::keyClicks(centre, QStringLiteral("31.05,114.2"));
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("5000"));
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_TRUE(sameView(shown.state.view(), {31.05, 114.2, 5000}));

    // An empty width keeps the view's; a wrong field says what is wrong and
    // moves nothing.
    EXPECT_TRUE(shown.state.goTo(" 49.7 , 6.05 ", ""));
    EXPECT_TRUE(sameView(shown.state.view(), {49.7, 6.05, 5000}));
    using Kind = GoToError::Kind;
    struct Case {
        const char* centre;
        const char* width;
        Kind kind;
        const char* says;
    };
    const Case cases[] = {
        {"31.05", "5000", Kind::centre, "中心应为以度表示的纬度和经度，如 31.05,114.2"},
        {"31.05;114.2", "5000", Kind::centre, "而不是“31.05;114.2”"},
        {"31.05,114.2,7", "5000", Kind::centre, "中心应为以度表示的纬度和经度"},
        {"31.05,114.2", "5 km", Kind::width, "宽度应为视图从西到东的米数，如 5000，而不是“5 km”"},
        {"89.9,114.2", "5000", Kind::view, "视图中心离极点太近"},
        {"31.05,114.2", "-3", Kind::view, "视图宽度须在 1 到 10000000 米之间"},
    };
    for (const Case& c : cases) {
        const auto moved = shown.state.goTo(c.centre, c.width);
        ASSERT_FALSE(moved) << c.centre;
        EXPECT_NE(moved.error().message.find(c.says), std::string::npos) << moved.error().message;
        EXPECT_EQ(moved.error().kind, c.kind) << c.centre;
        EXPECT_TRUE(sameView(shown.state.view(), {49.7, 6.05, 5000}));
    }
    centre->setText(QStringLiteral("31.05"));
    QTest::keyClick(centre, Qt::Key_Return);
    EXPECT_TRUE(shown.window.note().contains(QStringLiteral("中心应为以度表示的纬度和经度")));

    // In an English locale the same in English, the view's reasons GDAL's
    // own words.
    texts::useLanguage(texts::Language::english);
    const auto english = shown.state.goTo("31.05", "5000");
    const auto pole = shown.state.goTo("89.9,114.2", "5000");
    texts::useLanguage(texts::Language::chinese);
    ASSERT_FALSE(english);
    EXPECT_NE(english.error().message.find("The centre takes latitude and longitude in degrees, such as 31.05,114.2"),
              std::string::npos);
    ASSERT_FALSE(pole);
    EXPECT_NE(pole.error().message.find("nearer a pole than 85 degrees"), std::string::npos);
}

TEST(Framing, TheCentreAsSurveyorsWriteIt)
{
    // 49°36′36″ N 6°7′48″ E is 49.61, 6.13.
    struct Case {
        const char* typed;
        double latitude;
        double longitude;
    };
    const Case accepted[] = {
        {"49.61,6.13", 49.61, 6.13},
        {"49.61，6.13", 49.61, 6.13},  // the full-width comma of a Chinese input method
        {"49.61 6.13", 49.61, 6.13},
        {"  49.61 \t 6.13 ", 49.61, 6.13},
        {"49.61\u30006.13", 49.61, 6.13},  // the full-width blank
        {"-33.9, -70.5", -33.9, -70.5},
        {"49°36′36″N 6°7′48″E", 49.61, 6.13},
        {"49°36'36\"N, 6°7'48\"E", 49.61, 6.13},
        {"49°36′36″ 6°7′48″", 49.61, 6.13},
        {"49 36 36, 6 7 48", 49.61, 6.13},
        {"49 36 36 6 7 48", 49.61, 6.13},
        {"49 36.6, 6 7.8", 49.61, 6.13},
        {"49 36 36 n 6 7 48 e", 49.61, 6.13},
        {"N49.61 E6.13", 49.61, 6.13},
        {"33°52′S 151°12′E", -(33 + 52 / 60.0), 151.2},
        {"6°7′48″E 49°36′36″N", 49.61, 6.13},  // the other way round
        {"0.5 W, 0.25 S", -0.25, -0.5},
        {"-49 36, 6 7", -49.6, 6 + 7 / 60.0},
    };
    for (const Case& c : accepted) {
        const std::optional<GeodeticPoint> at = parseCentre(c.typed);
        ASSERT_TRUE(at) << c.typed;
        EXPECT_NEAR(at->latitude, c.latitude, 1e-9) << c.typed;
        EXPECT_NEAR(at->longitude, c.longitude, 1e-9) << c.typed;
    }
    for (const char* refused :
         {"", "49.61", "49.61;6.13", "49.61,6.13,7", "49 36 36", "49 36 36 6 7", "49.5 30, 6 7",  // half degrees and minutes
          "49 61, 6 7", "49 36 60, 6 7 48", "49.61N 6.13N", "6.13E 49.61E", "-49.61N 6.13E", "49°°, 6", "49.61x6.13", "49.61, 6.13 km", "1e2, 3", "49.61,,6.13"})
        EXPECT_FALSE(parseCentre(refused)) << refused;
}

TEST(Framing, TheGoToFieldsFollowTheView)
{
    Shown shown(QSize(800, 600));
    auto* centre = shown.window.findChild<QLineEdit*>(QStringLiteral("goToCentre"));
    auto* width = shown.window.findChild<QLineEdit*>(QStringLiteral("goToWidth"));
    ASSERT_TRUE(centre && width);
    EXPECT_EQ(centre->text(), QStringLiteral("49.6, 6.1"));
    EXPECT_EQ(width->text(), QStringLiteral("20000"));
    // Typed as a Chinese input method commits it, and gone to.
    centre->setFocus();
    centre->selectAll();
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("49.61，6.13"));
    QApplication::sendEvent(centre, &typed);
    QTest::keyClick(centre, Qt::Key_Return);
    EXPECT_TRUE(sameView(shown.state.view(), {49.61, 6.13, 20000})) << shown.window.note().toStdString();
    EXPECT_EQ(centre->text(), QStringLiteral("49.61, 6.13"));

    // A drag and a zoom: the fields show the view's centre and width.
    QTest::mousePress(&shown.view, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(&shown.view, QPoint(300, 250));
    QTest::mouseRelease(&shown.view, Qt::LeftButton, {}, QPoint(300, 250));
    const QPointF cursor(500, 200);
    QWheelEvent wheel(cursor, shown.view.mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&shown.view, &wheel);
    const dem::ViewFrame now = shown.state.view();
    ASSERT_FALSE(sameView(now, {49.61, 6.13, 20000}));
    const std::optional<GeodeticPoint> shownCentre = parseCentre(centre->text().toStdString());
    ASSERT_TRUE(shownCentre) << centre->text().toStdString();
    EXPECT_NEAR(shownCentre->latitude, now.latitude, 1e-6);
    EXPECT_NEAR(shownCentre->longitude, now.longitude, 1e-6);
    EXPECT_EQ(width->text(), QString::number(now.width, 'f', 0));
    // What they show goes to where the view is.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_NEAR(shown.state.view().latitude, now.latitude, 1e-6);
    EXPECT_NEAR(shown.state.view().width, now.width, 0.5);
}

TEST(Framing, AGraticuleOfRoundDegrees)
{
    Shown shown(QSize(800, 600));
    shown.view.setLegendShown(false);
    shown.view.setScaleBarShown(false);
    // 20 km at 49.6° is 0.28° of longitude: lines every 5′, 3 of them
    // (the widest round step that draws 3 or more).
    EXPECT_DOUBLE_EQ(shown.view.graticuleStep(), 5.0 / 60);
    const dem::ViewFrame& view = shown.state.view();
    const double west = dem::viewPosition(view, -1, 0).longitude;
    const double longitude = std::ceil(west / shown.view.graticuleStep()) * shown.view.graticuleStep();
    const double x = shown.view.widgetPoint(dem::viewPointOf(view, {view.latitude, longitude}).x, 0).x();
    const auto lineAt = [&] {
        // Down the middle of the view, away from the lines of latitude and the labels.
        const QImage image = shown.view.grab().toImage();
        int dark = 0;
        for (int y = 200; y < 260; ++y) {
            bool any = false;
            for (int dx = -1; dx <= 1; ++dx)
            {
                const QColor colour = image.pixelColor(static_cast<int>(std::round(x)) + dx, y);
                any = any || colour.blue() > colour.red() + 20;
            }
            dark += any;
        }
        return dark;
    };
    auto* action = shown.window.findChild<QAction*>(QStringLiteral("graticuleAction"));
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isChecked());
    const int before = lineAt();
    action->trigger();
    EXPECT_TRUE(shown.view.graticuleShown());
    EXPECT_GE(lineAt(), 55) << "before: " << before;
    EXPECT_LT(before, 30);
    action->trigger();
    EXPECT_EQ(lineAt(), before);
}

TEST(Framing, ARectangleDraggedWithShiftFramesTheView)
{
    // A wide and a tall rectangle: the view takes its centre and is wide
    // enough for all of it, at 4:3.
    struct Case {
        QPoint from;
        QPoint to;
        double width;
    };
    const Case cases[] = {{QPoint(200, 150), QPoint(400, 250), 5000}, {QPoint(150, 400), QPoint(100, 100), 10000}};
    for (const Case& c : cases) {
        Shown shown(QSize(800, 600));
        const GeodeticPoint middle = shown.groundAt(QPointF(c.from + c.to) / 2);
        QTest::mousePress(&shown.view, Qt::LeftButton, Qt::ShiftModifier, c.from);
        QTest::mouseMove(&shown.view, (c.from + c.to) / 2);
        QTest::mouseMove(&shown.view, c.to);
        QTest::mouseRelease(&shown.view, Qt::LeftButton, Qt::ShiftModifier, c.to);
        EXPECT_NEAR(shown.state.view().latitude, middle.latitude, 1e-9);
        EXPECT_NEAR(shown.state.view().longitude, middle.longitude, 1e-9);
        EXPECT_NEAR(shown.state.view().width, c.width, 1e-6);
    }
    // A Shift-click frames nothing.
    Shown shown(QSize(800, 600));
    QTest::mouseClick(&shown.view, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 300));
    EXPECT_TRUE(sameView(shown.state.view(), {49.6, 6.1, 20000}));
}

TEST(Framing, TheStatusLineGivesThePlaneCoordinatesUnderTheCursor)
{
    Shown shown(QSize(800, 600));
    auto* cursor = shown.window.findChild<QLabel*>(QStringLiteral("cursorReport"));
    ASSERT_TRUE(cursor);
    QTest::mouseMove(&shown.view, QPoint(250, 350));
    const GeodeticPoint ground = shown.groundAt(QPointF(250, 350));
    // As vormelin-cli convert writes it: zone 2 (6.1° E), its number in
    // front of the easting, millimetres.
    const PlanePoint plane = projectGaussKruger3(ground);
    EXPECT_TRUE(cursor->text().contains(QStringLiteral("3° 带 2：X %1 Y %2")
                                            .arg(plane.northing, 0, 'f', 3)
                                            .arg(plane.easting, 0, 'f', 3)))
        << cursor->text().toStdString();
    EXPECT_GT(plane.easting, 2'000'000);
    EXPECT_LT(plane.easting, 3'000'000);
}

// A site's boundary opened from the File menu's reader is drawn over the
// relief, its area (holes taken off) in the status line as an equal-area
// projection through GDAL and PROJ gives it; a file that is no boundary is
// refused and the one drawn stays.
TEST(Framing, ABoundaryIsDrawnOverTheReliefWithItsArea)
{
    Shown shown(QSize(800, 600));
    shown.view.setLegendShown(false);
    shown.view.setScaleBarShown(false);
    vormelin::testing::ScratchFolder folder("viewer-boundary");
    const std::string site = (folder / "site.geojson").string();
    vormelin::testing::ScratchFolder::write(
        site, "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
              "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[6.06,49.58],[6.14,49.58],[6.14,49.62],"
              "[6.06,49.62],[6.06,49.58]],[[6.09,49.59],[6.11,49.59],[6.10,49.61],[6.09,49.59]]]}}]}");
    ASSERT_NE(shown.window.findChild<QAction*>(QStringLiteral("openBoundaryAction")), nullptr);
    const QColor westEdgeBefore = shown.pixel(shown.view.widgetPoint(
        dem::viewPointOf(shown.state.view(), {49.6, 6.06}).x, dem::viewPointOf(shown.state.view(), {49.6, 6.06}).y));
    ASSERT_EQ(shown.window.openBoundary(QString::fromStdString(site)), std::nullopt);
    ASSERT_EQ(shown.view.boundary().size(), 2u);  // the ring and its hole

    GDALAllRegister();
    GDALDataset* data = GDALDataset::Open(site.c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(data, nullptr);
    OGRFeature* feature = data->GetLayer(0)->GetNextFeature();
    OGRGeometry* polygon = feature->GetGeometryRef()->clone();
    OGRSpatialReference wgs84, equalArea;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    equalArea.SetFromUserInput("+proj=laea +lat_0=49.6 +lon_0=6.1 +datum=WGS84");
    polygon->assignSpatialReference(&wgs84);
    ASSERT_EQ(polygon->transformTo(&equalArea), OGRERR_NONE);
    const double area = polygon->toPolygon()->get_Area();
    delete polygon;
    OGRFeature::DestroyFeature(feature);
    GDALClose(data);
    const QString note = shown.window.note();
    const qsizetype at = note.indexOf(QStringLiteral("面积 ")) + 3;
    ASSERT_GT(at, 3) << note.toStdString();
    // Edges straight in degrees are not quite straight in either projection:
    // a few parts in a million on a site 6 km across.
    EXPECT_NEAR(note.mid(at, note.indexOf(QLatin1Char(' '), at) - at).toDouble(), area, area * 1e-5)
        << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("site.geojson"))) << note.toStdString();

    // The outline on the west edge, yellow over the relief.
    const dem::ViewPoint west = dem::viewPointOf(shown.state.view(), {49.6, 6.06});
    const QColor edge = shown.pixel(shown.view.widgetPoint(west.x, west.y));
    EXPECT_TRUE(edge.red() > 200 && edge.green() > 160 && edge.blue() < 100)
        << edge.name().toStdString() << " was " << westEdgeBefore.name().toStdString();

    const std::string open = (folder / "open.geojson").string();
    vormelin::testing::ScratchFolder::write(
        open, "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
              "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[6.06,49.58],[6.14,49.58],[6.14,49.62]]}}]}");
    const std::optional<QString> refused = shown.window.openBoundary(QString::fromStdString(open));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("is an open line"))) << refused->toStdString();
    EXPECT_EQ(shown.view.boundary().size(), 2u);
}

TEST(Framing, ScaleBarAndAFixedElevationLegend)
{
    Shown shown(QSize(800, 600));
    // 20 km on 800 pixels: 25 m a pixel; a quarter of the view is 5 km.
    const TerrainView::ScaleBar bar = shown.view.scaleBar();
    EXPECT_EQ(bar.metres, 5000);
    EXPECT_NEAR(bar.pixels, 200, 1);
    EXPECT_EQ(bar.label, QStringLiteral("5 km"));
    const QPointF onBar = shown.view.viewRect().bottomLeft() + QPointF(16 + bar.pixels / 2, -18);
    EXPECT_LT(shown.pixel(onBar).lightness(), 40);
    shown.view.setScaleBarShown(false);
    EXPECT_GT(shown.pixel(onBar).lightness(), 40);
    shown.state.setView({49.6, 6.1, 3000});
    EXPECT_EQ(shown.view.scaleBar().label, QStringLiteral("500 m"));

    const QRectF legend = shown.view.legendRect();
    ASSERT_FALSE(legend.isEmpty());
    // The top band is the highest stop of the ramp.
    EXPECT_EQ(shown.pixel(legend.topLeft() + QPointF(10, 12)), qtColour(elevationColour(elevationRamp().back().metres)));
    shown.view.setLegendShown(false);
    EXPECT_TRUE(shown.view.legendRect().isEmpty());

    // Heights are tinted absolutely: 300 m flat ground looks the same beside
    // low ground as beside high ground.
    dem::ViewRaster low(8, 8), high(8, 8);
    for (int k = 0; k < 64; ++k) {
        low.elevation[static_cast<std::size_t>(k)] = k < 32 ? 300.0f : 50.0f;
        high.elevation[static_cast<std::size_t>(k)] = k < 32 ? 300.0f : 2500.0f;
    }
    EXPECT_EQ(shadeRelief(low, 30).at(3, 1), shadeRelief(high, 30).at(3, 1));
    EXPECT_NE(elevationColour(50), elevationColour(300));
}

TEST(Framing, GridPreviewMarksTheNodesWithoutTerrainBeforeARun)
{
    // The west part of this view lies outside the DEM.
    Shown shown(QSize(800, 600), {49.6, 5.75, 20000});
    shown.view.setLegendShown(false);
    shown.view.setScaleBarShown(false);
    auto* grid = shown.window.findChild<QComboBox*>(QStringLiteral("gridPreview"));
    auto* note = shown.window.findChild<QLabel*>(QStringLiteral("gridNote"));
    ASSERT_TRUE(grid && note);
    grid->setCurrentIndex(grid->findText(QStringLiteral("21×16")));
    const GridDensity density{20, 15};
    ASSERT_TRUE(shown.view.gridPreview() == density);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.state.preview().hasTerrain.size() == 336; }, 10000));

    // The nodes without terrain are the ones a run would stop at.
    auto dem = dem::Dem::open(kSampleDem.toStdString());
    int missing = 0;
    std::size_t k = 0;
    std::optional<QPointF> aMissingNode;
    for (int i = 1; i <= density.gridRows(); ++i) {
        for (int j = 1; j <= density.nodesPerRow(); ++j, ++k) {
            const bool has = dem->sample(dem::viewPosition(shown.state.view(), gridNodeX(j, density),
                                                           gridNodeY(i, density)))
                                 .hasTerrain();
            EXPECT_EQ(shown.state.preview().hasTerrain[k] != 0, has) << i << "," << j;
            if (!has) {
                ++missing;
                if (i > 2 && j > 2 && !aMissingNode)
                    aMissingNode = shown.view.widgetPoint(gridNodeX(j, density), gridNodeY(i, density));
            }
        }
    }
    ASSERT_GT(missing, 0);
    ASSERT_LT(missing, 336);
    EXPECT_TRUE(note->text().contains(QStringLiteral("格网 21×16：节点间距 1 km"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("336 个节点中有 %1 个没有地形").arg(missing)))
        << note->text().toStdString();
    ASSERT_TRUE(aMissingNode);
    EXPECT_TRUE(reddish(shown.pixel(*aMissingNode)));

    // Nodes closer than the DEM's pixels (about 600 by 900 m) sample
    // interpolated values, and the note says so.
    shown.state.setView({49.75, 6.1, 8000});
    grid->setCurrentIndex(grid->findText(QStringLiteral("81×61")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("节点间距 100 m，小于地形的"))) << note->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->text().contains(QStringLiteral("每个节点都有地形")); }, 10000))
        << note->text().toStdString();
    grid->setCurrentIndex(grid->findText(QStringLiteral("无格网")));
    EXPECT_TRUE(note->text().isEmpty());
}

// The world terrain of four tiles about (50 N, 6 E), one continuous surface,
// from a loopback server in the bucket's layout.
struct World {
    testing::ScratchFolder scratch{"vormelin-viewer-world"};
    testing::LoopbackHttpServer server{scratch / "tiles"};
    EarthState state{worldOptions()};
    EarthWindow window{state};

    World()
    {
        CPLSetConfigOption("GDAL_HTTP_CONNECTTIMEOUT", "2");
        CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "0");
        testing::writeTileFolder(scratch / "tiles", {{49, 5, 240, 240}, {49, 6, 240, 240}, {50, 5, 240, 240},
                                                     {50, 6, 240, 240}});
        // A fallback that lists the cell north of them, N51 E006.
        testing::writeTileFolder(scratch / "tiles" / "fallback", {{51, 6, 80, 80}});
    }
    ~World()
    {
        state.shutDown();
        CPLSetConfigOption("GDAL_HTTP_CONNECTTIMEOUT", nullptr);
        CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", nullptr);
    }

    world::WorldOptions worldOptions() const
    {
        world::WorldOptions options;
        options.prefix = server.url();
        options.fallbackPrefix = server.url() + "/fallback";
        options.cacheFolder = scratch / "cache";
        return options;
    }

    void show(const dem::ViewFrame& frame)
    {
        state.setView(frame);
        state.openWorld();
        window.resize(820, 680);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.source() != nullptr; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return state.picture().fullResolution && sameView(state.picture().view, state.view()); }, 30000))
            << state.picture().problem;
    }
};

TEST(WorldPictures, NoSeamAlongTileEdgesOrAtTheirCorner)
{
    // About the corner of the four tiles, zoomed in (a tile pixel many
    // screen pixels wide), out (a screen pixel several tile pixels wide) and
    // between, the corner off the screen pixels' grid.
    World world;
    world.show({50, 6, 20000});
    for (const dem::ViewFrame frame : {dem::ViewFrame{50, 6, 20000}, dem::ViewFrame{50.0003, 5.9996, 3000},
                                       dem::ViewFrame{49.99, 6.013, 150000}}) {
        world.state.setView(frame);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return world.state.picture().fullResolution && sameView(world.state.picture().view, frame);
        }, 30000));
        const Picture& picture = world.state.picture();
        EXPECT_TRUE(picture.problem.empty()) << picture.problem;
        const std::uint32_t none = noTerrainColour().pixel();
        int unread = 0;
        for (const std::uint32_t pixel : picture.relief.pixels)
            unread += pixel == none;
        EXPECT_EQ(unread, 0) << "width " << frame.width;
    }
}

TEST(WorldPictures, ATileThatCannotBeFetchedMarksOnlyItsOwnCell)
{
    World world;
    const std::string gone = testing::tileName(50, 6);
    std::filesystem::remove_all(world.scratch / "tiles" / gone);
    world.show({50, 6, 60000});
    const Picture& picture = world.state.picture();
    // The north-east quarter is the missing tile's; the rest is terrain.
    ASSERT_EQ(picture.raster.unread.size(), 1u);
    const dem::UnreadPart& part = picture.raster.unread.front();
    EXPECT_EQ(part.name, gone);
    const int w = picture.raster.width, h = picture.raster.height;
    EXPECT_NEAR(part.left, w / 2, 1);
    EXPECT_EQ(part.right, w);
    EXPECT_EQ(part.top, 0);
    EXPECT_NEAR(part.bottom, h / 2, 1);
    for (const auto& [c, r] : {std::pair{w / 4, h / 4}, std::pair{w / 4, 3 * h / 4}, std::pair{3 * w / 4, 3 * h / 4}})
        EXPECT_TRUE(std::isfinite(picture.raster.at(c, r))) << c << "," << r;
    EXPECT_TRUE(std::isnan(picture.raster.at(3 * w / 4, h / 4)));
    // The status line says which tile and why, in the viewer's words.
    EXPECT_TRUE(world.window.note().contains(QString::fromStdString("服务器上没有地形瓦片 " + gone)))
        << world.window.note().toStdString();
    // On the screen the three read quarters show relief.
    TerrainView& view = world.window.terrainView();
    const QImage shown = view.grab().toImage();
    EXPECT_NE(shown.pixelColor(view.widgetPoint(-0.5, -0.5).toPoint()), qtColour(noTerrainColour()));
    EXPECT_NE(shown.pixelColor(view.widgetPoint(0.5, -0.5).toPoint()), qtColour(noTerrainColour()));
}

TEST(WorldPictures, AScreenshotWaitsForTheTerrainAtFullResolution)
{
    World world;
    world.state.setView({50, 6, 20000});
    world.state.openWorld();
    world.window.resize(820, 680);
    world.window.show();
    const QString file = QString::fromStdString((world.scratch / "shot.png").string());
    std::optional<std::pair<bool, QString>> done;
    world.window.saveWhenDrawn(file, 60000, [&](bool saved, const QString& why) { done.emplace(saved, why); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 70000));
    ASSERT_TRUE(done->first) << done->second.toStdString();
    // What was saved is the full picture of the terrain: the view's middle is relief.
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    TerrainView& view = world.window.terrainView();
    const QPoint middle = view.mapTo(&world.window, view.widgetPoint(0.1, 0.1).toPoint());
    EXPECT_NE(saved.pixelColor(middle), qtColour(noTerrainColour()));
    EXPECT_TRUE(world.state.picture().fullResolution);

    // A source that never answers: the screenshot gives up and says why.
    world.server.setMode(testing::LoopbackHttpServer::Mode::hang);
    world.state.openWorld(QString::fromStdString(world.server.url() + "/other"));
    done.reset();
    world.window.saveWhenDrawn(file + QStringLiteral(".2"), 1000,
                               [&](bool written, const QString& why) { done.emplace(written, why); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 20000));
    EXPECT_FALSE(done->first);
    EXPECT_TRUE(done->second.contains(QStringLiteral("1 秒内未能以全分辨率绘出视图的地形（仍在打开地形）")))
        << done->second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".2")));

    // Nothing that opens: it says so at once, with the reason.
    EarthState none;
    EarthWindow empty(none);
    none.openDem(QStringLiteral("/nonexistent/dem.tif"));
    done.reset();
    empty.saveWhenDrawn(file + QStringLiteral(".3"), 60000,
                        [&](bool written, const QString& why) { done.emplace(written, why); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 20000));
    EXPECT_FALSE(done->first);
    EXPECT_TRUE(done->second.startsWith(QStringLiteral("没有打开地形（"))) << done->second.toStdString();
    EXPECT_TRUE(done->second.contains(QStringLiteral("/nonexistent/dem.tif"))) << done->second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".3")));
}

TEST(WorldPictures, TheGridNoteAndTheCreditAreAlwaysReadable)
{
    World world;
    world.show({50, 6, 20000});
    auto* grid = world.window.findChild<QComboBox*>(QStringLiteral("gridPreview"));
    auto* note = world.window.findChild<QLabel*>(QStringLiteral("gridNote"));
    auto* credit = world.window.findChild<QLabel*>(QStringLiteral("credit"));
    ASSERT_TRUE(grid && note && credit);
    const auto readable = [&](QLabel* label) {
        const QRect inWindow(label->mapTo(&world.window, QPoint(0, 0)), label->size());
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->sizeHint().width() <= label->width();
        return label->isVisible() && world.window.rect().contains(inWindow) && fits && label->width() > 100;
    };
    for (const char* density : {"21×16", "41×31", "81×61"}) {
        grid->setCurrentIndex(grid->findText(QString::fromUtf8(density)));
        QApplication::processEvents();
        EXPECT_TRUE(note->text().contains(QStringLiteral("节点间距"))) << note->text().toStdString();
        EXPECT_TRUE(readable(note)) << density;
    }
    EXPECT_EQ(credit->text().toStdString(), world::kCopernicusAttribution);
    EXPECT_TRUE(readable(credit));
    // In a narrow window too.
    world.window.resize(560, 600);
    QApplication::processEvents();
    EXPECT_TRUE(readable(note));
    EXPECT_TRUE(readable(credit));
}

// The status line says which heights the terrain holds, and names the cells
// of the view read from the fallback, only while the view shows them.
TEST(WorldPictures, TheStatusLineSaysTheHeightsAndNamesTheCellsReadFromTheFallback)
{
    World world;
    world.show({50.5, 6.5, 20000});
    auto* heights = world.window.findChild<QLabel*>(QStringLiteral("heights"));
    ASSERT_TRUE(heights);
    EXPECT_EQ(heights->text(), QStringLiteral("高程：EGM2008 height (EPSG:3855)"));
    EXPECT_FALSE(world.window.note().contains(QStringLiteral("N51E006"))) << world.window.note().toStdString();

    world.state.setView({51.0, 6.5, 20000});
    QApplication::processEvents();
    const QString expected = QString::fromStdString(world.server.url() + " 没有 N51E006 的瓦片：那里的地形读自 "
                                                    + world.server.url() + "/fallback");
    EXPECT_TRUE(world.window.note().contains(expected)) << world.window.note().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return world.state.picture().fullResolution && sameView(world.state.picture().view, world.state.view()); },
        30000));
    EXPECT_TRUE(world.state.picture().raster.unread.empty());

    world.state.setView({50.5, 6.5, 20000});
    QApplication::processEvents();
    EXPECT_FALSE(world.window.note().contains(QStringLiteral("N51E006"))) << world.window.note().toStdString();
}

TEST(Language, ATileNotReadIsWordedByItsKind)
{
    using Kind = dem::UnreadPart::Kind;
    struct Case {
        Kind kind;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {Kind::missing, "服务器上没有地形瓦片 T", "the world terrain tile T is missing on the server"},
        {Kind::refused, "服务器拒绝提供地形瓦片 T", "the server refused the world terrain tile T"},
        {Kind::network, "网络不通，无法获取地形瓦片 T", "could not be fetched over the network"},
        {Kind::timeout, "获取地形瓦片 T 超时", "fetching the world terrain tile T timed out"},
        {Kind::failing, "服务器无法正常提供地形瓦片 T", "the server is failing to serve the world terrain tile T"},
        {Kind::other, "无法读取地形瓦片 T", "cannot read the world terrain tile T"},
    };
    for (const Case& c : cases) {
        const std::vector<dem::UnreadPart> parts = {{c.kind, "T", "HTTP 418 at http://x/T", 0, 0, 1, 1},
                                                    {Kind::network, "U", "", 1, 0, 2, 1}};
        const std::string chinese = texts::unreadParts(parts);
        texts::useLanguage(texts::Language::english);
        const std::string english = texts::unreadParts(parts);
        texts::useLanguage(texts::Language::chinese);
        EXPECT_EQ(chinese.rfind(c.chinese, 0), 0u) << chinese;
        EXPECT_NE(english.find(c.english), std::string::npos) << english;
        // The whole reason, with its address, and the count of the others.
        EXPECT_NE(chinese.find("（HTTP 418 at http://x/T）；另有 1 个瓦片也未能读取"), std::string::npos) << chinese;
        EXPECT_NE(english.find("(HTTP 418 at http://x/T); 1 more could not be read either"), std::string::npos)
            << english;
    }
    EXPECT_EQ(texts::unreadParts({}), "");
}

TEST(Language, TheViewerSpeaksTheLanguageOfTheLocale)
{
    struct Case {
        const char* locale;
        QString fileMenu;
        QString goButton;
        QString cancel;  // Qt's own
    };
    const Case cases[] = {
        {"zh_CN", QStringLiteral("文件(&F)"), QStringLiteral("转到"), QStringLiteral("取消")},
        {"C", QStringLiteral("文件(&F)"), QStringLiteral("转到"), QStringLiteral("取消")},
        {"en_US", QStringLiteral("&File"), QStringLiteral("Go"), QStringLiteral("Cancel")},
        {"en_GB", QStringLiteral("&File"), QStringLiteral("Go"), QStringLiteral("Cancel")},
    };
    for (const Case& c : cases) {
        installViewerLanguage(*qApp, QLocale(QString::fromLatin1(c.locale)));
        EarthState state;
        EarthWindow window(state);
        EXPECT_EQ(window.menuBar()->actions().value(0)->text(), c.fileMenu) << c.locale;
        auto* go = window.findChild<QPushButton*>(QStringLiteral("goToButton"));
        ASSERT_TRUE(go);
        EXPECT_EQ(go->text(), c.goButton) << c.locale;
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), c.cancel) << c.locale;
        // The picture's note with nothing open.
        state.requestPicture(40, 30);
        EXPECT_EQ(QString::fromStdString(state.picture().problem),
                  qtText(texts::kNothingOpen)) << c.locale;
        qDeleteAll(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly));
    }
    texts::useLanguage(texts::Language::chinese);
}

TEST(EarthService, AnswersFromTheViewAndKeepsTheLatestRunsPoints)
{
    EarthState state;
    EarthService service(state);
    double longitude = 0, altitude = 0;
    EXPECT_EQ(service.PointOnTerrain(0, 0, longitude, altitude), 0);  // nothing open yet
    EXPECT_TRUE(service.lastDirectReply().errorMessage.endsWith(QStringLiteral("vormelin-earth has no DEM open")));
    openSample(state);
    state.setView({49.6, 6.1, 20000});
    auto dem = dem::Dem::open(kSampleDem.toStdString());
    const double latitude = service.PointOnTerrain(-1, -1, longitude, altitude);
    const GeodeticPoint corner = dem::viewPosition(state.view(), -1, -1);
    EXPECT_EQ(latitude, corner.latitude);
    EXPECT_EQ(longitude, corner.longitude);
    EXPECT_EQ(altitude, dem->sample(corner).altitude);

    // Many positions in one call give what one call each gives.
    const QList<double> xs{-1, -0.5, 0, 0.5, 1}, ys{0.25, 0.25, 0.25, 0.25, 0.25};
    QList<double> longitudes, altitudes;
    const QList<double> latitudes = service.PointsOnTerrain(xs, ys, longitudes, altitudes);
    ASSERT_EQ(latitudes.size(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(latitudes[k], service.PointOnTerrain(xs[k], ys[k], longitude, altitude));
        EXPECT_EQ(longitudes[k], longitude);
        EXPECT_EQ(altitudes[k], altitude);
    }
    state.setView({49.75, 6.1, 80000});  // its west edge lies outside the DEM
    service.PointsOnTerrain({0, 0.1, -1}, {0, 0, 0}, longitudes, altitudes);
    const GeodeticPoint west = dem::viewPosition(state.view(), -1, 0);
    EXPECT_EQ(service.lastDirectReply().errorName, QStringLiteral("org.vormelin.Earth1.Error.NoTerrain"));
    EXPECT_EQ(service.lastDirectReply().errorMessage.toStdString(),
              "index 2 (x = -1, y = 0): " + dem::noTerrainMessage(west, dem::DemSample::Kind::outside,
                                                                  "the DEM luxembourg-30s.tif"));
    service.PointsOnTerrain({0.5, 0}, {0}, longitudes, altitudes);
    EXPECT_EQ(service.lastDirectReply().errorMessage, QStringLiteral("x and y must hold as many numbers, not 2 and 1"));
    service.PointsOnTerrain({0.5, 1.5}, {0, 0}, longitudes, altitudes);
    EXPECT_TRUE(service.lastDirectReply().errorMessage.startsWith(QStringLiteral("index 1: x and y must be finite")));

    // At most one run's points: a run begins at (-1, -1) or where a point repeats.
    state.setView({49.6, 6.1, 20000});
    EXPECT_TRUE(state.runPoints().empty());
    std::vector<QueriedPoint> many;
    for (int k = 0; k < 12000; ++k)
        many.push_back({-0.9 + k * 1e-4, 0.1, true});
    state.recordQueries(many);
    EXPECT_LE(state.runPoints().size(), EarthState::kMostRunPoints);
    const std::vector<QueriedPoint> again{{0.3, 0.3, true}, {0.4, 0.3, true}, {0.3, 0.3, true}};
    state.recordQueries(again);
    EXPECT_EQ(state.runPoints().size(), 1u);
    service.SetView(49.7, 6.0, 10000);
    EXPECT_TRUE(state.runPoints().empty());
    double width = 0;
    EXPECT_EQ(service.View(longitude, width), 49.7);
    EXPECT_EQ(longitude, 6.0);
    EXPECT_EQ(width, 10000);
}

TEST(EarthService, AHangingServerNeverHoldsUpTheWindow)
{
    CPLSetConfigOption("GDAL_HTTP_LOW_SPEED_TIME", "1");
    CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "0");
    testing::ScratchFolder scratch("vormelin-viewer-hang");
    testing::LoopbackHttpServer server(scratch.path());
    server.setMode(testing::LoopbackHttpServer::Mode::hang);
    EarthState state;
    EarthService service(state);
    const QString path = QStringLiteral("/vsicurl/%1/dem.tif").arg(QString::fromStdString(server.url()));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    std::optional<QString> finished;
    const auto started = std::chrono::steady_clock::now();
    state.openDem(path, false, [&](OpenEnd end, const QString& message) {
        EXPECT_EQ(end, OpenEnd::failed);
        finished = message;
    });
    // Meanwhile the window goes on and the service answers the calls that
    // need no terrain; a query waits, within its bound.
    double longitude = 0, width = 0;
    EXPECT_EQ(service.View(longitude, width), state.view().latitude);
    service.setDataWait(300);
    double altitude = 0;
    service.PointOnTerrain(0, 0, longitude, altitude);
    EXPECT_EQ(service.lastDirectReply().errorName, QStringLiteral("org.vormelin.Earth1.Error.Timeout"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_GT(ticks, 5);

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 20000));
    EXPECT_TRUE(finished->contains(QStringLiteral("cannot open the DEM ") + path)) << finished->toStdString();
    EXPECT_GT(ticks, 50);
    EXPECT_FALSE(state.source());

    // The world terrain from the same server: the same bounded failure.
    finished.reset();
    const int before = ticks;
    state.openWorld(QString::fromStdString(server.url()), [&](OpenEnd end, const QString& message) {
        EXPECT_EQ(end, OpenEnd::failed);
        finished = message;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 20000));
    EXPECT_TRUE(finished->startsWith(QStringLiteral("cannot reach the world terrain at %1: fetching %1/tileList.txt failed")
                                         .arg(QString::fromStdString(server.url()))))
        << finished->toStdString();
    EXPECT_GT(ticks, before + 20);
    CPLSetConfigOption("GDAL_HTTP_LOW_SPEED_TIME", nullptr);
    CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", nullptr);
}

// A FIFO nobody writes to would hold GDAL's open for ever: it is refused at
// once, and the next opening goes ahead.
TEST(HostileSources, AFifoIsRefusedAtOnce)
{
    testing::ScratchFolder scratch("vormelin-viewer-fifo");
    const std::string fifo = (scratch.path() / "dem.tif").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EarthState state;
    EarthService service(state);
    std::optional<std::pair<OpenEnd, QString>> finished;
    state.openDem(QString::fromStdString(fifo), false,
                  [&](OpenEnd end, const QString& message) { finished.emplace(end, message); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 5000));
    if (finished) {
        EXPECT_EQ(finished->first, OpenEnd::failed);
        EXPECT_EQ(finished->second.toStdString(),
                  "cannot open the DEM " + fifo + ": it is a FIFO (named pipe), not a file; give the path of a raster file");
    }
    EXPECT_FALSE(state.opening());
    service.OpenDem(QString::fromStdString(fifo));
    EXPECT_EQ(service.lastDirectReply().errorName, QStringLiteral("org.vormelin.Earth1.Error.CannotOpen"));
    openSample(state);
    EXPECT_EQ(state.sourcePath(), kSampleDem.toStdString());
    // A reader stuck on the FIFO (as one was before it was refused) is let go.
    if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
        ::close(writer);
}

// The world terrain's opening stalls on a server that never answers; a DEM
// opened meanwhile shows at once, the stalled opening is given up, and what
// it ends with later changes nothing.
TEST(HostileSources, ANewerOpeningWinsOverAStalledOne)
{
    testing::ScratchFolder scratch("vormelin-viewer-stall");
    testing::LoopbackHttpServer server(scratch.path());
    server.setMode(testing::LoopbackHttpServer::Mode::hang);
    const QString url = QString::fromStdString(server.url());
    EarthState state;
    std::optional<std::pair<OpenEnd, QString>> world, dem;
    state.openWorld(url, [&](OpenEnd end, const QString& message) { world.emplace(end, message); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() > 0; }, 5000));
    state.openDem(kSampleDem, false, [&](OpenEnd end, const QString& message) { dem.emplace(end, message); });
    ASSERT_TRUE(world.has_value());
    EXPECT_EQ(world->first, OpenEnd::overtaken);
    EXPECT_EQ(world->second, QStringLiteral("opening the world terrain at %1 was given up for the newer opening of %2")
                                 .arg(url, kSampleDem));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dem.has_value(); }, 5000));
    EXPECT_EQ(dem->first, OpenEnd::opened);
    EXPECT_EQ(state.sourcePath(), kSampleDem.toStdString());
    EXPECT_FALSE(state.opening());
    state.requestPicture(80, 60);
    EXPECT_TRUE(waitForPicture(state));

    // The stalled opening fails now; the DEM stays, with no failure said.
    const unsigned number = state.sourceNumber();
    server.stop();
    QTest::qWait(500);
    EXPECT_EQ(state.sourcePath(), kSampleDem.toStdString());
    EXPECT_EQ(state.sourceNumber(), number);
    EXPECT_EQ(state.openFailure(), "");
}

// Over the bus (a session bus of the test's own, see tests/earth/CMakeLists.txt):
// View and DemPath wait for an opening under way at most the data wait,
// then answer with what is shown, and a stalled OpenDem holds up no other call.
TEST(ViewerOnTheBus, AStalledOpeningHoldsUpNoCall)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
    ASSERT_TRUE(caller.isConnected());
    testing::ScratchFolder scratch("vormelin-viewer-bus-stall");
    testing::LoopbackHttpServer server(scratch.path());
    server.setMode(testing::LoopbackHttpServer::Mode::hang);
    EarthState state;
    EarthService service(state);
    service.setDataWait(300);
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/test"), &service, QDBusConnection::ExportAllSlots));
    openSample(state);
    state.setView({49.6, 6.1, 20000});

    const auto call = [&](const QString& method, const QList<QVariant>& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(bus.baseService(), QStringLiteral("/test"), {}, method);
        message.setArguments(arguments);
        return caller.asyncCall(message, 20000);
    };
    const auto wait = [](QDBusPendingCall& pending) {
        return QTest::qWaitFor([&] { return pending.isFinished(); }, 20000);
    };
    const QString stalled = QStringLiteral("/vsicurl/%1/dem.tif").arg(QString::fromStdString(server.url()));
    QDBusPendingCall opening = call(QStringLiteral("OpenDem"), {stalled});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() > 0; }, 5000));
    ASSERT_TRUE(state.opening());
    QDBusPendingCall view = call(QStringLiteral("View"));
    QDBusPendingCall path = call(QStringLiteral("DemPath"));
    ASSERT_TRUE(wait(view));
    ASSERT_TRUE(wait(path));
    const QDBusMessage viewReply = view.reply();
    ASSERT_EQ(viewReply.type(), QDBusMessage::ReplyMessage) << viewReply.errorMessage().toStdString();
    EXPECT_EQ(viewReply.arguments().value(0).toDouble(), 49.6);
    EXPECT_EQ(viewReply.arguments().value(2).toDouble(), 20000);
    EXPECT_EQ(QDBusPendingReply<QString>(path).value(), kSampleDem);
    EXPECT_TRUE(state.opening());
    ASSERT_TRUE(wait(opening));
    EXPECT_EQ(opening.reply().errorName(), QStringLiteral("org.vormelin.Earth1.Error.Timeout"));
    server.stop();
    bus.unregisterObject(QStringLiteral("/test"));
}

}  // namespace
}  // namespace vormelin::earth

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
