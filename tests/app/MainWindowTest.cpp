#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "AppTestSupport.h"
#include "app/ConversionWindow.h"
#include "app/MainWindow.h"
#include "desktop/Messages.h"
#include "app/Program.h"
#include "files/SystemReason.h"
#include "files/TextFile.h"
#include "sampling/GridDensity.h"

using namespace vormelin;
using namespace vormelin::test;

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void childWindowsAreModalAndCloseByEitherWay();
    void samplingNumbersRowsAndMovesTheBarPerGridRow();
    void samplingFailureKeepsTableAndWindow();
    void samplingWithoutTerrainServiceSaysWhatToDo();
    void runPaintsTheMainWindowAndDropsInputMeanwhile();
    void columnsFitBesideTheScrollBar();
    void saveOpenProposeTheLastConfirmedFile();
    void failedSaveAndOpenNameTheFile();
    void openingRefusesBinaryAndNamesRowsWithoutNumbers();
    void conversionAppendsFullSetsAndWarnsOfRowsWithoutNumbers();
    void conversionDialogProposals();
    void cancelAndEscapeStopARunAfterItsRow();
    void unsavedRowsAreOfferedAtTheCloseBoxAndQuit();
    void programEndsWithMainWindowReleasingPointBeforeApplication();

private:
    std::unique_ptr<FakeServices> fake_;
    std::unique_ptr<MainWindow> main_;
    QTemporaryDir dir_;
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
};

namespace {

void closeByCloseBox(QWidget* window)
{
    // What the title bar's close box does: the window system asks the window to close.
    window->windowHandle()->close();
}

void fillCollection(PointTable& table, std::initializer_list<std::array<const char*, 4>> rows)
{
    for (const auto& row : rows) {
        const int r = table.appendRow();
        for (int column = 0; column < 4; ++column)
            table.setCellText(r, column, row[static_cast<std::size_t>(column)]);
    }
}

// Counts the paint events of the widget it filters.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A click on widget as the window system delivers it: queued, to be taken
// in only when the program next looks at its events.
void postClick(QWidget* widget)
{
    QWidget* top = widget->window();
    const QPointF at = widget->mapTo(top, widget->rect().center());
    const QPointF global = top->mapToGlobal(at);
    QCoreApplication::postEvent(top->windowHandle(), new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                                     Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(top->windowHandle(), new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* window, Qt::Key key)
{
    QCoreApplication::postEvent(window->windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(window->windowHandle(), new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

std::string fileBytes(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

}  // namespace

void MainWindowTest::init()
{
    main_.reset();
    fake_ = std::make_unique<FakeServices>();
    main_ = std::make_unique<MainWindow>(fake_->services);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void MainWindowTest::childWindowsAreModalAndCloseByEitherWay()
{
    struct Case {
        const char* button;
        const char* title;
        const char* closeButton;  // nullptr: the close box
    };
    const Case cases[] = {
        {"按钮1", "参数设置：", "按钮1"},
        {"按钮1", "参数设置：", nullptr},
        {"按钮5", "将大地坐标转化为平面坐标：", "按钮4"},
        {"按钮5", "将大地坐标转化为平面坐标：", nullptr},
        {"按钮4", "关于：", "按钮2"},
        {"按钮4", "关于：", nullptr},
    };
    fillCollection(main_->collectionTable(), {{"1", "30", "114.3", "50"}});
    for (const Case& c : cases) {
        int opened = 0;
        whenModalOpens([&](QWidget* window) {
            ++opened;
            QCOMPARE(window->windowTitle(), QString::fromUtf8(c.title));
            // The main window takes no input meanwhile: neither a click on any
            // of its buttons nor the close box.
            int clicks = 0;
            for (QPushButton* button : main_->findChildren<QPushButton*>()) {
                if (button->window() != main_.get())
                    continue;
                const auto connection = connect(button, &QPushButton::clicked, [&] { ++clicks; });
                userClick(button);
                disconnect(connection);
            }
            QCOMPARE(clicks, 0);
            QCOMPARE(QApplication::activeModalWidget(), window);
            if (c.closeButton)
                userClick(control(*window, c.closeButton));
            else
                closeByCloseBox(window);
        });
        userClick(control(*main_, c.button));
        QCOMPARE(opened, 1);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(main_->findChildren<QDialog*>().size(), 0);  // destroyed, not hidden
    }
    // Closing the children touched neither the table nor any file.
    QCOMPARE(main_->collectionTable().rowCount(), 1);
    QCOMPARE(fake_->queriesMade, 0);
    QVERIFY(fake_->messages.texts.empty());
    QVERIFY(main_->isVisible());
}

void MainWindowTest::samplingNumbersRowsAndMovesTheBarPerGridRow()
{
    fillCollection(main_->collectionTable(), {{"7", "1", "2", "3"}});  // rows loaded before the run
    // Each query notes the bar as it stands and how often it was painted.
    QProgressBar* bar = nullptr;
    int paints = 0;
    std::vector<int> barAtQuery;
    fake_->terrain.onQuery = [&](int) { barAtQuery.push_back(bar->value()); };
    struct PaintCounter : QObject {
        int* paints;
        explicit PaintCounter(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*paints;
            return false;
        }
    } counter(&paints);

    whenModalOpens([&](QWidget* window) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        bar = control<QProgressBar>(*window, "进度条1");
        bar->installEventFilter(&counter);
        control<QRadioButton>(*window, "单选框2")->click();  // 41×31 点
        paints = 0;
        userClick(control(*window, "按钮2"));
        // A successful run closes the window itself.
    });
    userClick(control(*main_, "按钮1"));
    QVERIFY(!QApplication::activeModalWidget());

    const PointTable& table = main_->collectionTable();
    QCOMPARE(table.rowCount(), 1271);
    QCOMPARE(processGridDensity(), (GridDensity{40, 30}));
    QCOMPARE(table.cellText(0, 0), "1");
    QCOMPARE(table.cellText(1270, 0), "1271");
    QCOMPARE(table.cellText(0, 1) + "," + table.cellText(0, 2), "29.000000000,113.000000000");       // (-1, -1)
    QCOMPARE(table.cellText(1270, 1) + "," + table.cellText(1270, 2), "31.000000000,115.000000000");  // (+1, +1)
    // The bar stood at each grid row's position when the next row began, and
    // was painted then, with the thread still held by the run.
    for (int i = 1; i < 31; ++i)
        QCOMPARE(barAtQuery[static_cast<std::size_t>(i * 41)], static_cast<int>(i * 100 / 31));
    QVERIFY2(paints >= 31, qPrintable(QString::number(paints)));
    QVERIFY(fake_->messages.texts.empty());

    // A second run numbers from 1 again; the reopened window starts afresh.
    // The first run's rows were never saved: the run asks first, over its
    // window, and goes on once they are let go.
    fake_->terrain.onQuery = nullptr;  // the bar it looked at is gone with its window
    fake_->messages.answers.push_back(static_cast<int>(messages::UnsavedAnswer::DoNotSave));
    QWidget* asked = nullptr;
    whenModalOpens([&](QWidget* window) {
        asked = window;
        QVERIFY(control<QRadioButton>(*window, "单选框1")->isChecked());
        QCOMPARE(control<QProgressBar>(*window, "进度条1")->value(), 0);
        userClick(control(*window, "按钮2"));
    });
    userClick(control(*main_, "按钮1"));
    QCOMPARE(table.rowCount(), 336);
    QCOMPARE(table.cellText(335, 0), "336");
    QCOMPARE(fake_->messages.questions.size(), std::size_t{1});
    QCOMPARE(fake_->messages.parents.back(), asked);
}

void MainWindowTest::samplingFailureKeepsTableAndWindow()
{
    fillCollection(main_->collectionTable(), {{"1", "49.6", "6.1", "300"}, {"2", "49.7", "6.2", "310"}});
    const auto before = rowsOf(main_->collectionTable());
    fake_->terrain.failFromQuery = 30;  // grid row 2, column 9 of 21×16
    bool stillOpen = false;
    whenModalOpens([&](QWidget* window) {
        userClick(control(*window, "按钮2"));
        stillOpen = QApplication::activeModalWidget() == window && window->isVisible();
        QCOMPARE(control<QProgressBar>(*window, "进度条1")->value(), 0);
        userClick(control(*window, "按钮1"));  // the user closes it
    });
    userClick(control(*main_, "按钮1"));
    QVERIFY(stillOpen);
    QCOMPARE(rowsOf(main_->collectionTable()), before);
    QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
    const QString& text = fake_->messages.texts.front();
    QVERIFY2(text.startsWith(QStringLiteral("采集失败：这个格网点下面没有地形。\n采集停在第 2 行第 9 列的格网点")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("原因：no terrain under this position: the view shows the sky")));
    QVERIFY(text.contains(QStringLiteral("采集表保持原样。请移动或放大 vormelin-earth 的视图")));
}

void MainWindowTest::samplingWithoutTerrainServiceSaysWhatToDo()
{
    fake_->serviceMissing = true;
    fillCollection(main_->collectionTable(), {{"1", "49.6", "6.1", "300"}});
    whenModalOpens([&](QWidget* window) {
        userClick(control(*window, "按钮2"));
        QCOMPARE(QApplication::activeModalWidget(), window);
        closeByCloseBox(window);
    });
    userClick(control(*main_, "按钮1"));
    QCOMPARE(main_->collectionTable().rowCount(), 1);
    QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
    QCOMPARE(fake_->messages.texts.front(),
             QStringLiteral("采集失败：无法连接 vormelin-earth：它没有运行，也无法自动启动。\n\n采集表保持原样。"
                            "请先启动 vormelin-earth，显示要采集的区域，然后再点击“开始”。"));
}

// While a run holds the thread the main window is painted after each grid
// row, and what the user clicks or types meanwhile is dropped: neither a
// click on the main window, which would act once the collection window has
// gone, nor "取消" or Escape on a collection window that stays open after a
// failed run.
void MainWindowTest::runPaintsTheMainWindowAndDropsInputMeanwhile()
{
    QPushButton* save = control(*main_, "按钮2");
    int saveClicks = 0;
    connect(save, &QPushButton::clicked, [&] { ++saveClicks; });
    PaintCounter mainPaints;
    main_->installEventFilter(&mainPaints);

    // The second run asks about the first's unsaved rows; they are let go.
    fake_->messages.answers.push_back(static_cast<int>(messages::UnsavedAnswer::DoNotSave));
    for (const bool fails : {false, true}) {
        QWidget* collection = nullptr;
        fake_->terrain.queries = 0;
        fake_->terrain.failFromQuery = fails ? 300 : 0;  // in grid row 15 of 16
        fake_->terrain.onQuery = [&](int query) {
            if (query != 100)
                return;
            // A click on the main window must not be taken in, during the
            // run or after it ("取消" and Esc stop a run: see below). (One
            // click at a time: Qt's queued mouse events share the pointer's
            // state.)
            postClick(fails ? control(*main_, "按钮6") : save);
        };
        bool openAfterRun = false;
        whenModalOpens([&](QWidget* window) {
            collection = window;
            QVERIFY(QTest::qWaitForWindowExposed(window));
            mainPaints.paints = 0;
            userClick(control(*window, "按钮2"));
            QCoreApplication::processEvents();
            openAfterRun = window->isVisible();
            if (openAfterRun)
                userClick(control(*window, "按钮1"));
        });
        userClick(control(*main_, "按钮1"));
        QCoreApplication::processEvents();
        QVERIFY2(mainPaints.paints >= 14, qPrintable(QString::number(mainPaints.paints)));
        QCOMPARE(saveClicks, 0);
        QVERIFY(fake_->files.calls.empty());
        QCOMPARE(openAfterRun, fails);
        QCOMPARE(main_->collectionTable().rowCount(), 336);
        QCOMPARE(fake_->messages.texts.size(), std::size_t(fails ? 1 : 0));
    }
    fake_->terrain.onQuery = nullptr;
    // The main window takes clicks again once the run is over.
    userClick(save);
    QCOMPARE(saveClicks, 1);
}

// Once the rows outgrow a list, its vertical scroll bar takes room from the
// rows; the columns still fit without scrolling sideways, each near its
// definition, and hold the values that sampling and conversion write.
void MainWindowTest::columnsFitBesideTheScrollBar()
{
    PointTable& table = main_->collectionTable();
    for (int r = 0; r < 400; ++r)
        fillCollection(table, {{"4941", "39.912345678", "116.412345678", "-1316.342"}});
    const auto check = [](QTreeView* list, std::span<const ColumnSpec> columns) {
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());  // once the list has laid out its rows
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        const QFontMetrics metrics(list->font());
        int sum = 0;
        for (int column = 0; column < 4; ++column) {
            const int width = list->header()->sectionSize(column);
            const int defined = columns[static_cast<std::size_t>(column)].width;
            sum += width;
            QVERIFY2(width <= defined && width >= defined * 9 / 10, qPrintable(QString::number(width)));
            const QString text = list->model()->index(0, column).data().toString();
            QVERIFY2(metrics.horizontalAdvance(text) + 8 <= width,
                     qPrintable(text + QStringLiteral(": ") + QString::number(metrics.horizontalAdvance(text))
                                + QStringLiteral(" of ") + QString::number(width)));
        }
        QCOMPARE(sum, list->viewport()->width());
    };
    check(control<QTreeView>(*main_, "超级列表框1"), kMainWindow.columns);
    whenModalOpens([&](QWidget* window) {
        userClick(control(*window, "按钮1"));  // 转  换
        check(control<QTreeView>(*window, "超级列表框1"), kConversionWindow.columns);
        closeByCloseBox(window);
    });
    userClick(control(*main_, "按钮5"));
}

void MainWindowTest::saveOpenProposeTheLastConfirmedFile()
{
    PointTable& table = main_->collectionTable();
    fillCollection(table, {{"1", "30.5", "114.25", "21.7"}, {"2", "30.5", "114.26", "22"}});
    ScriptedFilePrompt& files = fake_->files;
    const QString saved = path("保存的 采集.TXT");
    const QString other = path("other.txt");
    QFile::remove(other);
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1,49.61,6.12,301.5\r\n\r\n9,x\r\n1,49.62,6.13\r\n");
    file.close();

    files.cancel();         // save, cancelled
    files.confirm(saved);   // save
    files.confirm(other);   // open
    files.cancel();         // open, cancelled
    files.confirm(other);   // save over the opened file
    fake_->messages.answers.push_back(static_cast<int>(messages::OpenAnswer::Append));  // the rows saved
    for (const char* button : {"按钮2", "按钮2", "按钮6", "按钮6", "按钮2"})
        userClick(control(*main_, button));

    const std::vector<std::pair<FileDialogMode, QString>> expected{
        {FileDialogMode::Save, QStringLiteral("采集文本1.TXT")},
        {FileDialogMode::Save, QStringLiteral("采集文本1.TXT")},  // the cancel changed nothing
        {FileDialogMode::Open, saved},
        {FileDialogMode::Open, other},
        {FileDialogMode::Save, other},
    };
    QCOMPARE(files.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(files.calls[i].mode, expected[i].first);
        QCOMPARE(files.calls[i].proposal, expected[i].second);
        QCOMPARE(files.calls[i].filter, QStringLiteral("文本文档（*.TXT）|*.TXT"));
    }
    // Opening appended the file's rows with its own numbers; the last save
    // replaced the opened file with all four rows.
    QCOMPARE(rowsOf(table), (std::vector<std::string>{"1,30.5,114.25,21.7", "2,30.5,114.26,22",
                                                      "1,49.61,6.12,301.5", "1,49.62,6.13,"}));
    QCOMPARE(fileBytes(saved), std::string("1,30.5,114.25,21.7\r\n2,30.5,114.26,22\r\n"));
    QCOMPARE(fileBytes(other), std::string("1,30.5,114.25,21.7\r\n2,30.5,114.26,22\r\n1,49.61,6.12,301.5\r\n"
                                           "1,49.62,6.13,\r\n"));
    // The line of three fields gave a row without altitude, and said so.
    QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
    QVERIFY2(fake_->messages.texts[0].startsWith(other + QStringLiteral("：有 1 行的纬度、经度或海拔不是数字（第 4 行）。")),
             qPrintable(fake_->messages.texts[0]));
}

void MainWindowTest::openingRefusesBinaryAndNamesRowsWithoutNumbers()
{
    PointTable& table = main_->collectionTable();
    fillCollection(table, {{"1", "30.5", "114.25", "21.7"}, {"2", "30.5", "114.26", "22"}});
    const auto before = rowsOf(table);
    // A program is no collection file, though its bytes hold commas and CR LF.
    std::string program("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    for (int k = 0; k < 800; ++k)
        program += std::string("1,2,3,4\r\n\0\x90", 11);
    const QString binary = path("ls");
    QFile file(binary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(program.data(), static_cast<qint64>(program.size()));
    file.close();
    fake_->files.confirm(binary);
    userClick(control(*main_, "按钮6"));
    QCOMPARE(rowsOf(table), before);
    QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
    const QString refused = fake_->messages.texts[0];
    QVERIFY2(refused.startsWith(QStringLiteral("这个文件不是采集文本文件。")) && refused.contains(binary)
                 && refused.contains(QStringLiteral("文件中有空字节（第一个在偏移 7 处）")),
             qPrintable(refused));

    // A header line is loaded as it stands, and named.
    const QString withHeader = path("with header.txt");
    QFile header(withHeader);
    QVERIFY(header.open(QIODevice::WriteOnly));
    header.write("点号,纬度,经度,海拔\r\n3,30.6,114.27,23\r\n");
    header.close();
    fake_->messages.texts.clear();
    fake_->files.confirm(withHeader);
    fake_->messages.answers.push_back(static_cast<int>(messages::OpenAnswer::Append));
    userClick(control(*main_, "按钮6"));
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
    QVERIFY2(fake_->messages.texts[0].startsWith(withHeader
                                                  + QStringLiteral("：有 1 行的纬度、经度或海拔不是数字（第 3 行）。")),
             qPrintable(fake_->messages.texts[0]));
}

void MainWindowTest::failedSaveAndOpenNameTheFile()
{
    PointTable& table = main_->collectionTable();
    fillCollection(table, {{"1", "30.5", "114.25", "21.7"}});
    const auto before = rowsOf(table);
    const QString inMissingFolder = path("no such folder/采集文本1.TXT");
    const QString folder = path("a folder");
    QVERIFY(QDir().mkpath(folder));
    struct Case {
        const char* button;
        QString file;
        QString reason;
    };
    // The system's words in the user's language: "没有那个文件或目录" in a
    // Chinese locale.
    const QString missing = QString::fromStdString(systemReason(ENOENT, ReasonLanguage::User));
    const Case cases[] = {
        {"按钮2", inMissingFolder, QStringLiteral("采集表没有保存。\n\n文件：") + inMissingFolder + QStringLiteral("\n原因：") + missing},
        {"按钮2", folder, QStringLiteral("采集表没有保存。")},  // a folder of that name stays a folder
        {"按钮6", inMissingFolder, QStringLiteral("采集文本文件无法打开。\n\n文件：") + inMissingFolder + QStringLiteral("\n原因：") + missing},
    };
    for (const Case& c : cases) {
        fake_->messages.texts.clear();
        fake_->files.confirm(c.file);
        userClick(control(*main_, c.button));
        QCOMPARE(fake_->messages.texts.size(), std::size_t{1});
        const QString& text = fake_->messages.texts.front();
        QVERIFY2(text.contains(c.file) && text.startsWith(c.reason), qPrintable(text));
        QCOMPARE(rowsOf(table), before);
    }
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFileInfo::exists(inMissingFolder));
}

void MainWindowTest::conversionAppendsFullSetsAndWarnsOfRowsWithoutNumbers()
{
    fillCollection(main_->collectionTable(),
                   {{"1", "30", "114.3", "50"}, {"7", "39.9", "116.4", "43.21875"}, {"3", "north", "116.4", "1"}});
    const QString cass = path("points.DAT");
    const QString unwritable = path("no such folder/map.DAT");
    fake_->files.confirm(cass);
    fake_->files.confirm(unwritable);
    whenModalOpens([&](QWidget* window) {
        auto& conversion = static_cast<ConversionWindow&>(*window);
        QCOMPARE(conversion.planeTable().rowCount(), 0);
        // The second "转  换" asks, and is told to append another set.
        fake_->messages.answers.push_back(static_cast<int>(messages::ConvertAnswer::Append));
        userClick(control(*window, "按钮1"));
        userClick(control(*window, "按钮1"));
        QCOMPARE(fake_->messages.questions.size(), std::size_t{1});
        userClick(control(*window, "按钮2"));  // CASS
        const auto rows = rowsOf(conversion.planeTable());
        QCOMPARE(rows.size(), std::size_t{6});
        QCOMPARE(rows[0], "1,3320151.288,38528945.951,50.000");
        QCOMPARE(rows[1], "2,4418598.001,39448688.856,43.219");
        QCOMPARE(rows[3], "4,3320151.288,38528945.951,50.000");
        QCOMPARE(rows[5].substr(0, 2), "6,");
        userClick(control(*window, "按钮3"));  // MapGIS, into a folder that is not there
        QCOMPARE(rowsOf(conversion.planeTable()), rows);
        QCOMPARE(QApplication::activeModalWidget(), window);
        userClick(control(*window, "按钮4"));
    });
    userClick(control(*main_, "按钮5"));
    // One message per conversion, naming the row, and one for the failed
    // export, naming the file; the collection is untouched.
    QCOMPARE(fake_->messages.texts.size(), std::size_t{3});
    QVERIFY(fake_->messages.texts[2].contains(unwritable));
    QVERIFY(fake_->messages.texts[2].startsWith(QStringLiteral("MapGIS 点文件没有写入。")));
    QVERIFY(fake_->messages.texts[2].contains(QString::fromStdString(systemReason(ENOENT, ReasonLanguage::User))));
    QVERIFY2(fake_->messages.texts[0].startsWith(QStringLiteral("有 1 行的纬度、经度或海拔不是数字（第 3 行）；")),
             qPrintable(fake_->messages.texts[0]));
    QCOMPARE(main_->collectionTable().rowCount(), 3);
    const std::string bytes = fileBytes(cass);
    QCOMPARE(bytes.substr(0, 36), std::string("1,,38528945.951,3320151.288,50.000\r\n"));
    QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 6);

    // Reopened, the window holds no rows.
    whenModalOpens([&](QWidget* window) {
        QCOMPARE(static_cast<ConversionWindow&>(*window).planeTable().rowCount(), 0);
        closeByCloseBox(window);
    });
    userClick(control(*main_, "按钮5"));
}

void MainWindowTest::conversionDialogProposals()
{
    ScriptedFilePrompt& files = fake_->files;
    const QString mapgis = path("map.DAT");
    const QString cass = path("cass.DAT");
    const QString cassDefault = QStringLiteral("采集数据(南方CASS)1.DAT");
    const QString mapgisDefault = QStringLiteral("采集数据(MapGIS)1.DAT");
    // Button, answer, what the dialog must propose.
    struct Step {
        const char* button;
        QString answer;  // null: cancel
        QString proposal;
    };
    const std::vector<Step> firstVisit{
        {"按钮2", QString(), cassDefault},     // CASS cancelled
        {"按钮3", QString(), mapgisDefault},   // MapGIS cancelled ...
        {"按钮2", QString(), cassDefault},     // ... and its name went back
        {"按钮3", mapgis, mapgisDefault},         // MapGIS confirmed
        {"按钮2", cass, mapgis},                  // CASS proposes the MapGIS file
        {"按钮3", QString(), mapgisDefault},   // MapGIS proposes its own again
        {"按钮2", QString(), cass},
    };
    const std::vector<Step> secondVisit{{"按钮2", QString(), cassDefault}};
    for (const auto* steps : {&firstVisit, &secondVisit}) {
        files.calls.clear();
        for (const Step& step : *steps)
            files.answers.push_back(step.answer);
        whenModalOpens([&](QWidget* window) {
            for (const Step& step : *steps)
                userClick(control(*window, step.button));
            closeByCloseBox(window);
        });
        userClick(control(*main_, "按钮5"));
        QCOMPARE(files.calls.size(), steps->size());
        for (std::size_t i = 0; i < steps->size(); ++i) {
            QCOMPARE(files.calls[i].mode, FileDialogMode::Save);
            QCOMPARE(files.calls[i].proposal, (*steps)[i].proposal);
            QCOMPARE(files.calls[i].filter, QStringLiteral("文本文档（*.DAT）|*.DAT"));
        }
    }
    // Empty plane table: confirmed exports write empty files.
    QCOMPARE(fileBytes(mapgis), std::string());
    QCOMPARE(fileBytes(cass), std::string());
    QVERIFY(fake_->messages.texts.empty());
}

void MainWindowTest::cancelAndEscapeStopARunAfterItsRow()
{
    fillCollection(main_->collectionTable(), {{"1", "49.6", "6.1", "300"}});
    const auto before = rowsOf(main_->collectionTable());
    for (const bool escape : {false, true}) {
        QWidget* collection = nullptr;
        QString titleDuringRun;
        fake_->terrain.queries = 0;
        fake_->terrain.onQuery = [&](int query) {
            if (query == 50)
                titleDuringRun = collection->windowTitle();
            if (query != 100)  // grid row 5 of 16
                return;
            if (escape)
                postKey(collection, Qt::Key_Escape);
            else
                postClick(control(*collection, "按钮1"));  // "取消"
        };
        bool openAfterRun = false;
        QString titleAfterRun;
        whenModalOpens([&](QWidget* window) {
            collection = window;
            QVERIFY(QTest::qWaitForWindowExposed(window));
            userClick(control(*window, "按钮2"));
            QCoreApplication::processEvents();
            openAfterRun = window->isVisible();
            titleAfterRun = window->windowTitle();
            userClick(control(*window, "按钮1"));  // not running: "取消" closes
        });
        userClick(control(*main_, "按钮1"));
        QVERIFY(openAfterRun);
        QCOMPARE(titleDuringRun, QStringLiteral("参数设置： — 等待地形数据… 第 3/16 行"));
        QCOMPARE(titleAfterRun, QStringLiteral("参数设置： — 采集已停止，采集表没有改变"));
        QCOMPARE(fake_->terrain.queries, 5 * 21);  // stopped after the row under way
        QCOMPARE(rowsOf(main_->collectionTable()), before);
        QVERIFY(fake_->messages.texts.empty());
    }
}

void MainWindowTest::unsavedRowsAreOfferedAtTheCloseBoxAndQuit()
{
    whenModalOpens([&](QWidget* window) { userClick(control(*window, "按钮2")); });
    userClick(control(*main_, "按钮1"));
    QCOMPARE(main_->collectionTable().rowCount(), 336);

    // The close box with the run's rows unsaved: asked, and cancelled.
    fake_->messages.answers.push_back(static_cast<int>(messages::UnsavedAnswer::Cancel));
    closeByCloseBox(main_.get());
    QCoreApplication::processEvents();
    QVERIFY(main_->isVisible());
    QCOMPARE(fake_->messages.questions.size(), std::size_t{1});
    QCOMPARE(fake_->messages.parents.back(), main_.get());

    // "退出", saved first: the file holds the rows, the title said so, and
    // the window closed.
    const QString saved = path("before quitting.TXT");
    fake_->files.confirm(saved);
    fake_->messages.answers.push_back(static_cast<int>(messages::UnsavedAnswer::Save));
    QString titleAfterSave;
    connect(main_.get(), &QWidget::windowTitleChanged, [&](const QString& title) {
        if (titleAfterSave.isEmpty())
            titleAfterSave = title;
    });
    userClick(control(*main_, "按钮3"));
    QCOMPARE(fake_->messages.questions.size(), std::size_t{2});
    const std::string bytes = fileBytes(saved);
    QCOMPARE(bytes.substr(0, 29), std::string("1,29.000000000,113.000000000,"));
    QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 336);
    QCOMPARE(titleAfterSave, QStringLiteral("Vormelin — 已保存 336 个点到 ") + saved);
    QVERIFY(!main_->isVisible());
    QVERIFY(fake_->messages.texts.empty());
}

void MainWindowTest::programEndsWithMainWindowReleasingPointBeforeApplication()
{
    main_.reset();
    struct Recorded : EarthApplication {
        Recorded(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
        ~Recorded() override { log_.push_back(name_); }
        std::vector<std::string>& log_;
        std::string name_;
    };
    for (const bool byCloseBox : {false, true}) {
        std::vector<std::string> released;
        FakeServices fake;
        fake.handles.application = std::make_unique<Recorded>(released, "application");
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<MainWindow*>(top)) {
                    QVERIFY(released.empty());
                    if (byCloseBox)
                        closeByCloseBox(window);
                    else
                        userClick(control(*window, "按钮3"));
                }
            }
        });
        QCOMPARE(runVormelin(fake.services), 0);
        QCOMPARE(released, (std::vector<std::string>{"application"}));
        QVERIFY(!fake.handles.application);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MainWindow*>(top));
    }
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
