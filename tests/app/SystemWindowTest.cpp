// The 坐标系统 window in the Qt form, driven as a user drives it: the
// conversion window's context menu opens it, its fields are typed and
// clicked, "确定" keeps them in the user's settings (QSettings, here in a
// folder of the test's), and the conversion window's "转  换", "CASS格式" and
// "MapGIS格式" then write exactly the bytes that vormelin-cli convert writes
// with the same options, for each kind of system. The fit window fits four
// parameters to a small common-point file and "采用" puts them into the field,
// as vormelin-cli fit-transform prints them.
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "AppTestSupport.h"
#include "app/ConversionWindow.h"
#include "desktop/CoordinateSystem.h"
#include "desktop/Messages.h"
#include "desktop/WindowDefinition.h"
#include "files/CollectionFile.h"
#include "files/TextFile.h"
#include "geodesy/PlaneProjection.h"

using namespace vormelin;
using namespace vormelin::test;

class SystemWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void filesEqualTheCommandLinesForEachKindOfSystem();
    void fitFromCommonPointsIsShownAndAdopted();
    void fieldsThatMakeNoSystemAreRefusedAndNothingIsKept();
    void gisFilesEqualTheCommandLines();
    void sevenParametersThePointsDoNotDetermineAreAdoptedOnlyWhenAsked();

private:
    QTemporaryDir settingsDir_;
    QTemporaryDir dir_;
    std::unique_ptr<FakeServices> fake_;
    PointTable collection_;
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
};

namespace {

// Named points, one name twice, about 30.5° N 114.3° E.
constexpr const char* kCollection = "K1,30.5,114.3,50.25\r\nGPS05,30.51,114.31,51\r\n7,30.52,114.29,49.5\r\n"
                                    "K1,30.53,114.32,52\r\n";

std::string fileBytes(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString firstMessage(const FakeServices& fake)
{
    return fake.messages.texts.empty() ? QString() : fake.messages.texts.front();
}

// Polls until a visible top-level window of the given name is up, then runs
// body on it (which must close it).
void whenWindowOpens(const char* name, std::function<void(QWidget*)> body)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, name, body = std::move(body)]() mutable {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->objectName() != utf8(name))
                continue;
            poll->stop();
            std::function<void(QWidget*)> run = std::move(body);
            poll->deleteLater();
            run(window);
            return;
        }
    });
    poll->start();
}

// Picks the entry caption of the next popup menu, with the keys: down to
// it, then Enter.
void whenMenuOpens(const char* caption)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, caption] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction* action : menu->actions()) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (action->text() == utf8(caption))
                break;
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll->start();
}

// What a right click on widget gives it, queued as the window system
// delivers it.
void postContextMenu(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QCoreApplication::postEvent(widget, new QContextMenuEvent(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at)));
}

template <typename Widget>
Widget* field(QWidget& window, const ControlDefinition& definition)
{
    return window.findChild<Widget*>(QString::fromUtf8(definition.name), Qt::FindDirectChildrenOnly);
}

void typeInto(QWidget& window, const ControlDefinition& control, const std::string& text)
{
    auto* line = field<QLineEdit>(window, control);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, QString::fromStdString(text));
}

void setBox(QWidget& window, const ControlDefinition& control, bool checked)
{
    auto* box = field<QCheckBox>(window, control);
    if (box->isChecked() != checked)
        userClick(box);
}

// Fills the 坐标系统 window as a user would and clicks "确定".
void fillAndConfirm(QWidget* window, const SystemForm& form)
{
    const SystemWindowDefinition& w = kSystemWindow;
    userClick(field<QPushButton>(*window, w.defaults));
    field<QComboBox>(*window, w.datum)->setCurrentIndex(form.datum);
    userClick(field<QRadioButton>(*window, *w.zoneWidth[form.sixDegree ? 1 : 0]));
    userClick(field<QRadioButton>(*window, *w.zoneMode[static_cast<std::size_t>(form.zoneMode)]));
    typeInto(*window, w.zone, form.zone);
    typeInto(*window, w.centralMeridian, form.centralMeridian);
    setBox(*window, w.zonePrefix, form.zonePrefix);
    typeInto(*window, w.projectionHeight, form.projectionHeight);
    typeInto(*window, w.projectionLatitude, form.projectionLatitude);
    typeInto(*window, w.four, form.four);
    typeInto(*window, w.seven, form.seven);
    field<QComboBox>(*window, w.convention)->setCurrentIndex(form.convention);
    typeInto(*window, w.definition, form.definition);
    typeInto(*window, w.heightOffset, form.heightOffset);
    setBox(*window, w.keepNumbers, form.keepNumbers);
    userClick(field<QPushButton>(*window, w.ok));
}

// vormelin-cli convert with the options, CASS and MapGIS beside each other.
bool runCli(const QStringList& options, const QString& input, const QString& cass, const QString& mapgis)
{
    QProcess cli;
    cli.start(QStringLiteral(VORMELIN_CLI),
              QStringList{QStringLiteral("convert")} + options
                  + QStringList{QStringLiteral("--cass"), cass, QStringLiteral("--mapgis"), mapgis, input});
    if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        qWarning() << "vormelin-cli" << options << cli.readAllStandardError();
        return false;
    }
    return true;
}

}  // namespace

void SystemWindowTest::initTestCase()
{
    // The user's settings of this run: in a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
    appendCollectionText(collection_, kCollection);
    QVERIFY(writeTextFile(fileSystemPath(path("site.txt").toStdString()), kCollection));
}

void SystemWindowTest::init()
{
    QSettings(QStringLiteral("Vormelin"), QStringLiteral("vormelin")).clear();
    fake_ = std::make_unique<FakeServices>();
    fake_->services.settings = nullptr;  // the real QSettings
}

void SystemWindowTest::filesEqualTheCommandLinesForEachKindOfSystem()
{
    using Mode = SystemForm::ZoneMode;
    struct Case {
        const char* name;
        SystemForm form;
        QStringList options;
        const char* label;
    };
    const auto form = [](auto&& set) {
        SystemForm f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"CGCS2000, a 6-degree zone without the prefix",
         form([](SystemForm& f) { f.datum = 1, f.sixDegree = true, f.zoneMode = Mode::fixedZone, f.zone = "20", f.zonePrefix = false; }),
         {"--datum", "cgcs2000", "--zone-width", "6", "--zone", "20", "--no-zone-prefix"},
         "CGCS2000 6°带 第20带 无带号"},
        {"an arbitrary central meridian with a projection height",
         form([](SystemForm& f) {
             f.datum = 1, f.zoneMode = Mode::centralMeridian, f.centralMeridian = "114.25", f.projectionHeight = "850";
         }),
         {"--datum", "cgcs2000", "--central-meridian", "114.25", "--projection-height", "850"},
         "CGCS2000 3°带 中央子午线114.25° 投影面850米"},
        {"Xian 1980 with seven parameters",
         form([](SystemForm& f) { f.datum = 2, f.seven = "-10.5, 20.25, 5, 0.5, -1.25, 2, 3.5", f.convention = 1; }),
         {"--datum", "xian80", "--helmert", "-10.5,20.25,5,0.5,-1.25,2,3.5", "--helmert-convention", "coordinate-frame"},
         "西安80 3°带 七参数"},
        {"Xian 1980 with four parameters",
         form([](SystemForm& f) { f.datum = 2, f.zoneMode = Mode::fixedZone, f.zone = "38", f.four = "-85.25,140.5,20,15"; }),
         {"--datum", "xian80", "--zone", "38", "--plane-transform", "-85.25,140.5,20,15"},
         "西安80 3°带 第38带 四参数"},
        {"the collection's point numbers and a height offset",
         form([](SystemForm& f) { f.keepNumbers = true, f.heightOffset = "1.5"; }),
         {"--keep-numbers", "--height-offset", "1.5"},
         "WGS 84 3°带 高程改正+1.5米 保留点号"},
    };
    for (const Case& c : cases) {
        qInfo() << c.name;
        QSettings(QStringLiteral("Vormelin"), QStringLiteral("vormelin")).clear();
        fake_->messages.texts.clear();
        ConversionWindow window(collection_, fake_->services, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString caption = utf8(kConversionWindow.window.title);
        QCOMPARE(window.windowTitle(), caption);

        // The list's context menu opens the window; its fields are typed in.
        bool filled = false;
        whenMenuOpens("坐标系统…");
        whenWindowOpens("SystemWindow", [&](QWidget* systemWindow) {
            fillAndConfirm(systemWindow, c.form);
            filled = !systemWindow->isVisible();
            if (!filled)  // refused: the message says why
                userClick(field<QPushButton>(*systemWindow, kSystemWindow.cancel));
        });
        postContextMenu(control<QTreeView>(window, kConversionWindow.list.name)->viewport());
        QTRY_VERIFY(filled);
        QVERIFY2(fake_->messages.texts.empty(), qPrintable(firstMessage(*fake_)));
        QCOMPARE(window.windowTitle(), caption + utf8(c.label));

        userClick(control(window, kConversionWindow.convert.name));
        // The note says the system and the zones it used.
        QVERIFY2(window.windowTitle().startsWith(caption + utf8(c.label) + QStringLiteral(" — 已按 ") + utf8(c.label)),
                 qPrintable(window.windowTitle()));
        const QString cass = path("window-cass.dat"), mapgis = path("window-mapgis.dat");
        fake_->files.confirm(cass);
        userClick(control(window, kConversionWindow.cass.name));
        fake_->files.confirm(mapgis);
        userClick(control(window, kConversionWindow.mapGis.name));

        const QString cliCass = path("cli-cass.dat"), cliMapgis = path("cli-mapgis.dat");
        QVERIFY(runCli(c.options, path("site.txt"), cliCass, cliMapgis));
        QCOMPARE(fileBytes(cass), fileBytes(cliCass));
        QCOMPARE(fileBytes(mapgis), fileBytes(cliMapgis));
        if (c.form.keepNumbers) {
            QVERIFY(fileBytes(cass).starts_with("K1,,"));
            // The repeated name is told of.
            QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
            QVERIFY(fake_->messages.texts[0].contains(QStringLiteral("“K1”")));
        }
    }
    // Remembered: a new window (as after a restart, from the settings on
    // disk) carries the last system.
    QVERIFY(QFile::exists(settingsDir_.filePath(QStringLiteral("Vormelin/vormelin.conf"))));
    ConversionWindow again(collection_, fake_->services, nullptr);
    QCOMPARE(again.windowTitle(), utf8(kConversionWindow.window.title) + utf8(cases[4].label));
}

void SystemWindowTest::fitFromCommonPointsIsShownAndAdopted()
{
    // Four common points within 150 m of each other: their local
    // coordinates are the series' in zone 38 carried by known parameters,
    // one of them 2 mm off.
    const FourParameters truth{-85.25, 140.5, 20, 15};
    SeriesProjection series(38);
    const double positions[][2] = {{30.5, 114.3}, {30.5008, 114.3012}, {30.5004, 114.3006}, {30.5011, 114.3001}};
    std::string common = "# name, latitude, longitude, northing, easting\n";
    for (std::size_t i = 0; i < std::size(positions); ++i) {
        PlanePoint local = applyFourParameters(truth, *series.project({positions[i][0], positions[i][1]}, 0));
        if (i == 2)
            local.northing += 0.002;
        common += "P" + std::to_string(i + 1) + "," + QString::number(positions[i][0], 'f', 9).toStdString() + ","
            + QString::number(positions[i][1], 'f', 9).toStdString() + ","
            + QString::number(local.northing, 'f', 4).toStdString() + ","
            + QString::number(local.easting, 'f', 4).toStdString() + "\n";
    }
    const QString file = path("common.txt");
    QVERIFY(writeTextFile(fileSystemPath(file.toStdString()), common));

    QProcess cli;
    cli.start(QStringLiteral(VORMELIN_CLI), {QStringLiteral("fit-transform"), QStringLiteral("--four"),
                                             QStringLiteral("--zone"), QStringLiteral("38"), file});
    QVERIFY(cli.waitForFinished(30000));
    const QString printed = QString::fromUtf8(cli.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(printed.startsWith(QStringLiteral("--plane-transform ")), qPrintable(printed));

    ConversionWindow window(collection_, fake_->services, nullptr);
    window.show();
    QString shown, four;
    whenWindowOpens("SystemWindow", [&](QWidget* systemWindow) {
        userClick(field<QRadioButton>(*systemWindow, *kSystemWindow.zoneMode[1]));
        typeInto(*systemWindow, kSystemWindow.zone, "38");
        whenWindowOpens("FitWindow", [&](QWidget* fitWindow) {
            fake_->files.confirm(file);
            userClick(field<QPushButton>(*fitWindow, kFitWindow.read));
            shown = field<QPlainTextEdit>(*fitWindow, kFitWindow.result)->toPlainText();
            userClick(field<QPushButton>(*fitWindow, kFitWindow.adopt));
        });
        userClick(field<QPushButton>(*systemWindow, kSystemWindow.fit));
        four = field<QLineEdit>(*systemWindow, kSystemWindow.four)->text();
        userClick(field<QPushButton>(*systemWindow, kSystemWindow.ok));
    });
    window.loadSystemWindow();
    QVERIFY2(fake_->messages.texts.empty(), qPrintable(firstMessage(*fake_)));
    // The parameters, each point's residuals, the RMS and σ₀, and the
    // warning about points so close together.
    for (const char* part : {"四参数：dX", "P1", "P4", "中误差 RMS", "σ₀", "警告：公共点彼此相距都在"})
        QVERIFY2(shown.contains(utf8(part)), part);
    QCOMPARE(four, printed.mid(QStringLiteral("--plane-transform ").size()));
    QCOMPARE(window.windowTitle(), utf8(kConversionWindow.window.title) + QStringLiteral("WGS 84 3°带 第38带 四参数"));
}

void SystemWindowTest::fieldsThatMakeNoSystemAreRefusedAndNothingIsKept()
{
    using Mode = SystemForm::ZoneMode;
    struct Case {
        SystemForm form;
        const char* says;
    };
    const auto form = [](auto&& set) {
        SystemForm f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {form([](SystemForm& f) { f.zonePrefix = false; }), "不加带号时，所有点须在同一个带"},
        {form([](SystemForm& f) { f.sixDegree = true, f.zoneMode = Mode::fixedZone, f.zone = "61"; }), "1 到 60"},
        {form([](SystemForm& f) { f.zoneMode = Mode::fixedZone, f.zone = "38.5"; }), "带号须是整数"},
        {form([](SystemForm& f) { f.seven = "1,2,3"; }), "七参数须是七个数"},
        {form([](SystemForm& f) { f.seven = "1,2,3,4,5,6,7"; }), "请选择基准"},
        {form([](SystemForm& f) { f.projectionLatitude = "30"; }), "纬度只和投影面高程一起使用"},
        {form([](SystemForm& f) { f.four = "0,0,700000,0"; }), "648000"},
        {form([](SystemForm& f) { f.datum = 1, f.definition = "EPSG:4549"; }), "请清空其中一方"},
    };
    ConversionWindow window(collection_, fake_->services, nullptr);
    window.show();
    for (const Case& c : cases) {
        fake_->messages.texts.clear();
        whenWindowOpens("SystemWindow", [&](QWidget* systemWindow) {
            fillAndConfirm(systemWindow, c.form);
            // Refused: the window stays, and says why.
            QVERIFY(systemWindow->isVisible());
            userClick(field<QPushButton>(*systemWindow, kSystemWindow.cancel));
        });
        window.loadSystemWindow();
        QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
        QVERIFY2(fake_->messages.texts[0].contains(utf8(c.says)), qPrintable(fake_->messages.texts[0]));
        QCOMPARE(window.windowTitle(), utf8(kConversionWindow.window.title));
    }
}

// "写 GIS 文件…" of the context menu writes what convert --ogr writes, the
// format by the name's extension (CSV and GeoJSON: their bytes hold no time);
// points in two zones make no GIS file.
void SystemWindowTest::gisFilesEqualTheCommandLines()
{
    SystemForm fields;
    fields.datum = 1;
    fields.zoneMode = SystemForm::ZoneMode::fixedZone;
    fields.zone = "38";
    fields.keepNumbers = true;
    fields.heightOffset = "1.5";  // which the metadata says
    saveSystemForm(qtSettingsStore(), fields);
    ConversionWindow window(collection_, fake_->services, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const char* name : {"site.csv", "site.geojson"}) {
        // The same name in a folder of its own: the layer is named after it.
        QDir().mkpath(path("cli"));
        const QString written = path(name), expected = path((std::string("cli/") + name).c_str());
        fake_->files.confirm(written);
        whenMenuOpens("写 GIS 文件…");
        postContextMenu(control<QTreeView>(window, kConversionWindow.list.name)->viewport());
        QTRY_VERIFY(QFile::exists(written));
        QProcess cli;
        cli.start(QStringLiteral(VORMELIN_CLI), {QStringLiteral("convert"), QStringLiteral("--datum"),
                                                 QStringLiteral("cgcs2000"), QStringLiteral("--zone"),
                                                 QStringLiteral("38"), QStringLiteral("--keep-numbers"),
                                                 QStringLiteral("--height-offset"), QStringLiteral("1.5"),
                                                 QStringLiteral("--ogr"), expected, path("site.txt")});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(QString::fromStdString(fileBytes(written)), QString::fromStdString(fileBytes(expected)));
    }
    QVERIFY2(fake_->messages.texts.empty(), qPrintable(firstMessage(*fake_)));

    // Each point in its own zone, and the points in zones 38 and 39.
    PointTable across;
    appendCollectionText(across, "1,30.5,114.3,1\r\n2,30.5,115.8,2\r\n");
    fields.zoneMode = SystemForm::ZoneMode::perPoint;
    saveSystemForm(qtSettingsStore(), fields);
    ConversionWindow zones(across, fake_->services, nullptr);
    zones.show();
    fake_->files.confirm(path("zones.csv"));
    zones.menuChosen(static_cast<int>(ConversionCommand::gisFile));
    QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
    QVERIFY2(fake_->messages.texts[0].contains(QStringLiteral("第 38 带和第 39 带")), qPrintable(fake_->messages.texts[0]));
    QVERIFY(!QFile::exists(path("zones.csv")));
}

// Seven parameters from points within 1 km: the fit is shown with the
// warning, and "采用" asks first (what fit-transform refuses without
// --force); adopted, the field holds what fit-transform --force prints.
void SystemWindowTest::sevenParametersThePointsDoNotDetermineAreAdoptedOnlyWhenAsked()
{
    const QString file = path("common-heights.txt");
    QVERIFY(writeTextFile(fileSystemPath(file.toStdString()),
                          "A,30.5,114.3,20,3376000.10,528800.20,21\nB,30.503,114.304,25,3376333.00,529184.50,26\n"
                          "C,30.501,114.307,30,3376111.40,529472.10,31\nD,30.504,114.301,22,3376444.80,528896.30,23\n"));
    QProcess cli;
    cli.start(QStringLiteral(VORMELIN_CLI),
              {QStringLiteral("fit-transform"), QStringLiteral("--seven"), QStringLiteral("--force"),
               QStringLiteral("--datum"), QStringLiteral("cgcs2000"), QStringLiteral("--zone"), QStringLiteral("38"),
               QStringLiteral("--no-zone-prefix"), file});
    QVERIFY(cli.waitForFinished(30000));
    const QString printed = QString::fromUtf8(cli.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(printed.startsWith(QStringLiteral("--helmert ")), qPrintable(printed));
    const QString parameters = printed.section(QLatin1Char(' '), 1, 1);

    ConversionWindow window(collection_, fake_->services, nullptr);
    window.show();
    QString shown, seven;
    std::size_t questions = 0;
    whenWindowOpens("SystemWindow", [&](QWidget* systemWindow) {
        field<QComboBox>(*systemWindow, kSystemWindow.datum)->setCurrentIndex(1);
        userClick(field<QRadioButton>(*systemWindow, *kSystemWindow.zoneMode[1]));
        typeInto(*systemWindow, kSystemWindow.zone, "38");
        userClick(field<QCheckBox>(*systemWindow, kSystemWindow.zonePrefix));
        whenWindowOpens("FitWindow", [&](QWidget* fitWindow) {
            userClick(field<QRadioButton>(*fitWindow, *kFitWindow.kind[1]));
            fake_->files.confirm(file);
            userClick(field<QPushButton>(*fitWindow, kFitWindow.read));
            shown = field<QPlainTextEdit>(*fitWindow, kFitWindow.result)->toPlainText();
            userClick(field<QPushButton>(*fitWindow, kFitWindow.adopt));  // asked, and the box closed: not taken
            questions = fake_->messages.questions.size();
            QVERIFY(fitWindow->isVisible());
            fake_->messages.answers.push_back(static_cast<int>(messages::AdoptAnswer::Adopt));
            userClick(field<QPushButton>(*fitWindow, kFitWindow.adopt));
        });
        userClick(field<QPushButton>(*systemWindow, kSystemWindow.fit));
        seven = field<QLineEdit>(*systemWindow, kSystemWindow.seven)->text();
        userClick(field<QPushButton>(*systemWindow, kSystemWindow.cancel));
    });
    window.loadSystemWindow();
    QVERIFY2(fake_->messages.texts.empty(), qPrintable(firstMessage(*fake_)));
    QCOMPARE(questions, std::size_t{1});
    QCOMPARE(fake_->messages.questions.size(), std::size_t{2});
    for (const char* part : {"七参数：tx", "位置矢量", "D", "警告：公共点彼此相距都在", "不到 1000 米"})
        QVERIFY2(shown.contains(utf8(part)), part);
    QCOMPARE(seven, parameters);
    // "取消" kept nothing.
    QCOMPARE(window.windowTitle(), utf8(kConversionWindow.window.title));
}

QTEST_MAIN(SystemWindowTest)
#include "SystemWindowTest.moc"
