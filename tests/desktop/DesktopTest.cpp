// The toolkit-free part of the desktop program: the window definitions both
// forms build from, and what the handlers ask of a form's window.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include <filesystem>

#include "desktop/CollectionWindowHandlers.h"
#include "desktop/ConversionWindowHandlers.h"
#include "desktop/CoordinateSystem.h"
#include "desktop/MainWindowHandlers.h"
#include "desktop/Messages.h"
#include "desktop/WindowDefinition.h"
#include "sampling/GridDensity.h"
#include "support/ScratchFolder.h"
#include "support/TableRows.h"

namespace vormelin {
namespace {

TEST(WindowDefinitions, EachRoleIsTheControlOfItsNameAndCaption)
{
    struct Case {
        const WindowDefinition& window;
        const ControlDefinition& control;
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {kMainWindowDefinition, kMainWindow.list, "超级列表框1", ""},
        {kMainWindowDefinition, kMainWindow.collect, "按钮1", "采集"},
        {kMainWindowDefinition, kMainWindow.save, "按钮2", "保存"},
        {kMainWindowDefinition, kMainWindow.open, "按钮6", "打开"},
        {kMainWindowDefinition, kMainWindow.output, "按钮5", "输出"},
        {kMainWindowDefinition, kMainWindow.quit, "按钮3", "退出"},
        {kMainWindowDefinition, kMainWindow.about, "按钮4", "关于"},
        {kCollectionWindowDefinition, kCollectionWindow.notes, "编辑框1", nullptr},
        {kCollectionWindowDefinition, *kCollectionWindow.densityRadios[0], "单选框1", "21×16 点"},
        {kCollectionWindowDefinition, *kCollectionWindow.densityRadios[1], "单选框2", "41×31 点"},
        {kCollectionWindowDefinition, *kCollectionWindow.densityRadios[2], "单选框3", "81×61 点"},
        {kCollectionWindowDefinition, *kCollectionWindow.densityRadios[3], "单选框4", "61×46 点"},
        {kCollectionWindowDefinition, kCollectionWindow.cancel, "按钮1", "取消"},
        {kCollectionWindowDefinition, kCollectionWindow.start, "按钮2", "开始"},
        {kCollectionWindowDefinition, kCollectionWindow.progress, "进度条1", ""},
        {kConversionWindowDefinition, kConversionWindow.list, "超级列表框1", ""},
        {kConversionWindowDefinition, kConversionWindow.convert, "按钮1", "转  换"},
        {kConversionWindowDefinition, kConversionWindow.cass, "按钮2", "CASS格式"},
        {kConversionWindowDefinition, kConversionWindow.mapGis, "按钮3", "MapGIS格式"},
        {kConversionWindowDefinition, kConversionWindow.cancel, "按钮4", "取  消"},
        {kAboutWindowDefinition, *kAboutWindow.labels[0], "透明标签1", nullptr},
        {kAboutWindowDefinition, *kAboutWindow.labels[3], "透明标签4", nullptr},
        {kAboutWindowDefinition, kAboutWindow.close, "按钮2", "关闭"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The role's control is one of its window's, at its place there.
        EXPECT_EQ(&c.window.controls[controlIndex(c.window, c.control)], &c.control);
        EXPECT_STREQ(c.control.name, c.name);
        if (c.caption) {
            EXPECT_STREQ(c.control.caption, c.caption);
        }
    }
    // The density radios stand in the order the run tests them.
    for (std::size_t i = 0; i < kDensityChoices.size(); ++i)
        EXPECT_EQ(kCollectionWindow.densityRadios[i]->caption, kDensityChoices[i].caption);
    EXPECT_EQ(kMainWindow.window.title, std::string("Vormelin"));
    EXPECT_EQ(kAboutWindow.window.title, std::string("关于："));
}

TEST(WindowDefinitions, ClientAreasHoldTheirControlsAndListsTheirColumns)
{
    // The outer size less a 3-px frame and a 26-px title bar; the collection
    // window grows to hold its 200-px box at left 3.
    EXPECT_EQ(clientSize(kMainWindowDefinition), (ClientSize{494, 368}));
    EXPECT_EQ(clientSize(kCollectionWindowDefinition), (ClientSize{205, 125}));
    EXPECT_EQ(clientSize(kConversionWindowDefinition), (ClientSize{374, 220}));
    EXPECT_EQ(clientSize(kAboutWindowDefinition), (ClientSize{244, 114}));

    const auto total = [](std::span<const ColumnSpec> columns) {
        return std::accumulate(columns.begin(), columns.end(), 0,
                               [](int sum, const ColumnSpec& column) { return sum + column.width; });
    };
    EXPECT_EQ(total(kMainWindow.columns), kMainWindow.list.width);
    EXPECT_EQ(total(kConversionWindow.columns), kConversionWindow.list.width);
    EXPECT_STREQ(kMainWindow.columns[0].header, " 点号");
    EXPECT_STREQ(kConversionWindow.columns[0].header, "点号");
}

// A form's window as the handlers see it: what they asked, in order. File
// dialogs and questions are answered from scripts (an empty file name
// cancels; no script left: cancel, and the escape button).
// Settings kept in memory, as a form's store would keep them on disk.
class MemorySettings final : public SettingsStore {
public:
    std::optional<std::string> read(std::string_view key) const override
    {
        const auto found = values.find(std::string(key));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
    std::map<std::string, std::string> values;
};

class RecordingWindow final : public WindowPort, public ProgressView {
public:
    std::optional<std::string> chooseFile(FileDialogMode, std::string_view proposal, std::string_view) override
    {
        log.push_back("choose " + std::string(proposal));
        if (files.empty())
            return std::nullopt;
        std::string chosen = files.front();
        files.erase(files.begin());
        return chosen.empty() ? std::nullopt : std::optional<std::string>(chosen);
    }
    void showFailure(std::string_view message) override { log.push_back("failure " + std::string(message)); }
    int ask(const Question& question) override
    {
        log.push_back("ask " + question.text.substr(0, question.text.find('\n')));
        questions.push_back(question);
        if (answers.empty())
            return question.escapeButton;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void showNote(std::string_view note) override { log.push_back("note " + std::string(note)); }
    void beginBusy() override { log.push_back("busy"); }
    void endBusy() override { log.push_back("idle"); }
    void closeWindow() override { log.push_back("close"); }
    void setTitle(std::string_view text) override { title = text; }
    void setProgress(int percent) override { log.push_back("bar " + std::to_string(percent)); }

    std::string title;
    std::vector<std::string> log;
    std::vector<std::string> files;
    std::vector<int> answers;
    std::vector<Question> questions;

    // The entries of the log that begin with prefix.
    std::vector<std::string> entries(std::string_view prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.starts_with(prefix))
                found.push_back(entry);
        return found;
    }
};

class Fixed final : public TerrainQuery {
public:
    explicit Fixed(int failAt) : failAt_(failAt) {}
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition) override
    {
        if (++queries_ == failAt_)
            return terrainFailure("no terrain here", TerrainProblem::NoTerrain);
        return TerrainPoint{30, 114, 50};
    }

private:
    int failAt_;
    int queries_ = 0;
};

TEST(CollectionWindowHandlers, ARunMovesTheBarWhileBusyAndClosesOnlyWhenItSucceeded)
{
    for (const int failAt : {0, 22}) {
        SCOPED_TRACE(failAt);
        RecordingWindow window;
        PointTable table;
        testing::appendRows(table, {{"1", "49.6", "6.1", "300"}});
        EarthHandles handles;
        const TerrainFactory terrain = [failAt](EarthHandles&) -> TerrainResult<std::unique_ptr<TerrainQuery>> {
            return std::unique_ptr<TerrainQuery>(std::make_unique<Fixed>(failAt));
        };
        CollectionWindowHandlers handlers(table, terrain, handles, window, window);
        handlers.startSampling({true, false, false, false});

        // The title says which row the run waits for.
        const auto waiting = [](int row) { return "note 等待地形数据… 第 " + std::to_string(row) + "/16 行"; };
        std::vector<std::string> expected{"busy", waiting(1)};
        if (failAt == 0) {
            for (int i = 1; i <= 16; ++i) {
                expected.push_back("bar " + std::to_string(i * 100 / 16));
                if (i < 16)
                    expected.push_back(waiting(i + 1));
            }
            expected.insert(expected.end(), {"idle", "close"});
            EXPECT_EQ(table.rowCount(), 336);
        } else {
            // Row 2 fails at its first node: the bar went back to 0, the
            // title is the window's own again, the window stays open with
            // the table as it was.
            expected.insert(expected.end(), {"bar 6", waiting(2), "idle", "bar 0", "note "});
            EXPECT_EQ(testing::rowsOf(table), (std::vector<testing::Row>{{"1", "49.6", "6.1", "300"}}));
        }
        ASSERT_EQ(window.log.size(), expected.size() + (failAt ? 1 : 0));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), window.log.begin()));
        if (failAt) {
            EXPECT_EQ(window.log.back().rfind("failure 采集失败：这个格网点下面没有地形。\n采集停在第 2 行第 1 列", 0), 0u)
                << window.log.back();
        }
        EXPECT_EQ(processGridDensity(), (GridDensity{20, 15}));
    }
}

TEST(CollectionWindowHandlers, CancelDuringARunStopsItAfterTheRowWithTheTableAsItWas)
{
    // "取消" clicked while grid row 3 is sampled (the form takes it in as
    // the bar moves): the run ends after that row.
    class CancellingWindow final : public WindowPort, public ProgressView {
    public:
        std::optional<std::string> chooseFile(FileDialogMode, std::string_view, std::string_view) override
        {
            return std::nullopt;
        }
        void showFailure(std::string_view message) override { log.push_back("failure " + std::string(message)); }
        int ask(const Question& question) override { return question.escapeButton; }
        void showNote(std::string_view note) override { log.push_back("note " + std::string(note)); }
        void beginBusy() override {}
        void endBusy() override {}
        void closeWindow() override { log.push_back("close"); }
        void setTitle(std::string_view) override {}
        void setProgress(int percent) override
        {
            log.push_back("bar " + std::to_string(percent));
            if (++rows == 3)
                handlers->cancel();
        }
        CollectionWindowHandlers* handlers = nullptr;
        int rows = 0;
        std::vector<std::string> log;
    } window;
    PointTable table;
    testing::appendRows(table, {{"1", "49.6", "6.1", "300"}});
    EarthHandles handles;
    int queries = 0;
    class Counting final : public TerrainQuery {
    public:
        explicit Counting(int& queries) : queries_(queries) {}
        TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition) override
        {
            ++queries_;
            return TerrainPoint{30, 114, 50};
        }

    private:
        int& queries_;
    };
    const TerrainFactory terrain = [&](EarthHandles&) -> TerrainResult<std::unique_ptr<TerrainQuery>> {
        return std::unique_ptr<TerrainQuery>(std::make_unique<Counting>(queries));
    };
    CollectionWindowHandlers handlers(table, terrain, handles, window, window);
    window.handlers = &handlers;
    handlers.startSampling({true, false, false, false});
    EXPECT_EQ(queries, 3 * 21);
    EXPECT_EQ(testing::rowsOf(table), (std::vector<testing::Row>{{"1", "49.6", "6.1", "300"}}));
    EXPECT_EQ(window.log.back(), "note 采集已停止，采集表没有改变");
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "close"), 0);
    EXPECT_FALSE(handlers.running());
    // Not running, "取消" closes the window as before.
    handlers.cancel();
    EXPECT_EQ(window.log.back(), "close");
}

TEST(CollectionWindowHandlers, ARunWaitingForDataSaysHowOftenItAskedAndStillTakesCancel)
{
    // The service's data for grid row 2 is on its way: the query asks three
    // times, and "取消" clicked meanwhile stops the run after that row.
    class Waiting final : public TerrainQuery {
    public:
        explicit Waiting(CollectionWindowHandlers*& handlers) : handlers_(handlers) {}
        TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition) override
        {
            if (++queries_ == 22) {
                noteWaiting(2);
                noteWaiting(3);
                handlers_->cancel();
            }
            return TerrainPoint{30, 114, 50};
        }

    private:
        CollectionWindowHandlers*& handlers_;
        int queries_ = 0;
    };
    RecordingWindow window;
    PointTable table;
    EarthHandles handles;
    CollectionWindowHandlers* running = nullptr;
    const TerrainFactory terrain = [&](EarthHandles&) -> TerrainResult<std::unique_ptr<TerrainQuery>> {
        return std::unique_ptr<TerrainQuery>(std::make_unique<Waiting>(running));
    };
    CollectionWindowHandlers handlers(table, terrain, handles, window, window);
    running = &handlers;
    handlers.startSampling({true, false, false, false});
    const std::vector<std::string> notes = window.entries("note");
    const std::vector<std::string> expected{
        "note 等待地形数据… 第 1/16 行", "note 等待地形数据… 第 2/16 行", "note 等待地形数据… 第 2/16 行，第 2 次询问",
        "note 等待地形数据… 第 2/16 行，第 3 次询问", "note 等待地形数据… 第 3/16 行", "note 采集已停止，采集表没有改变"};
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(table.rowCount(), 0);
}

using testing::ScratchFolder;

// The main window's handlers over a table a run has just filled (rows no file
// holds), with a scratch folder for the files they write and read.
class KeepingRows : public ::testing::Test {
protected:
    KeepingRows() : folder_("keeping-rows"), main_(window_)
    {
        testing::appendRows(main_.collectionTable(), {{"1", "30.5", "114.25", "20"}, {"2", "30.5", "114.5", "21"}});
        main_.rowsReplaced();
        ScratchFolder::write(folder_ / "other.txt", "1,31,115,5\r\n");
    }
    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    testing::ScratchFolder folder_;
    RecordingWindow window_;
    MainWindowHandlers main_;
};

TEST_F(KeepingRows, QuitAsksFirstAndClosesOnlyOnceTheRowsAreSavedOrLetGo)
{
    using messages::UnsavedAnswer;
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<std::string> files;  // what the save dialog is answered
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"don't save", {int(UnsavedAnswer::DoNotSave)}, {}, true, false},
        {"cancel", {int(UnsavedAnswer::Cancel)}, {}, false, false},
        {"the box closed", {}, {}, false, false},
        {"save", {int(UnsavedAnswer::Save)}, {"saved.txt"}, true, true},
        {"save, then the dialog cancelled", {int(UnsavedAnswer::Save)}, {""}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        MainWindowHandlers main(window);
        testing::appendRows(main.collectionTable(), {{"1", "30.5", "114.25", "20"}});
        main.rowsReplaced();
        window.answers = c.answers;
        for (const std::string& name : c.files)
            window.files.push_back(name.empty() ? name : file(name));
        main.quit();
        ASSERT_EQ(window.questions.size(), 1u);
        EXPECT_EQ(window.questions[0].buttons, (std::vector<std::string>{"保存", "不保存", "取消"}));
        EXPECT_EQ(window.questions[0].defaultButton, int(UnsavedAnswer::Save));
        EXPECT_EQ(window.entries("close").size(), c.closed ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(folder_ / "saved.txt"), c.saved);
        if (c.saved) {
            EXPECT_EQ(ScratchFolder::read(folder_ / "saved.txt"), "1,30.5,114.25,20\r\n");
            EXPECT_EQ(window.entries("note"), std::vector<std::string>{"note 已保存 1 个点到 " + file("saved.txt")});
        }
        std::filesystem::remove(folder_ / "saved.txt");
    }
}

TEST_F(KeepingRows, RowsThatAFileHoldsAreLetGoWithoutAQuestion)
{
    window_.files = {file("saved.txt")};
    EXPECT_TRUE(main_.saveCollection());
    main_.quit();
    EXPECT_TRUE(window_.questions.empty());
    EXPECT_EQ(window_.entries("close").size(), 1u);

    // Opened into an empty table: the table is the file.
    RecordingWindow window;
    MainWindowHandlers fresh(window);
    window.files = {file("other.txt")};
    fresh.openCollection();
    EXPECT_EQ(fresh.collectionTable().rowCount(), 1);
    EXPECT_FALSE(fresh.hasUnsavedRows());
    EXPECT_TRUE(fresh.mayClose());
    EXPECT_TRUE(window.questions.empty());
}

TEST_F(KeepingRows, OpenAsksWhetherToAppendOrReplace)
{
    using messages::OpenAnswer;
    using messages::UnsavedAnswer;
    const std::vector<testing::Row> ours{{"1", "30.5", "114.25", "20"}, {"2", "30.5", "114.5", "21"}};
    const testing::Row theirs{"1", "31", "115", "5"};
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<testing::Row> rows;
        std::size_t questions;
        bool unsavedAfter;
    };
    const Case cases[] = {
        {"append", {int(OpenAnswer::Append)}, {ours[0], ours[1], theirs}, 1, true},
        {"replace, letting the unsaved rows go",
         {int(OpenAnswer::Replace), int(UnsavedAnswer::DoNotSave)},
         {theirs},
         2,
         false},
        {"replace, then cancel at the unsaved rows", {int(OpenAnswer::Replace), int(UnsavedAnswer::Cancel)}, ours, 2,
         true},
        {"cancel", {int(OpenAnswer::Cancel)}, ours, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        MainWindowHandlers main(window);
        testing::appendRows(main.collectionTable(), ours);
        main.rowsReplaced();
        window.files = {file("other.txt")};
        window.answers = c.answers;
        main.openCollection();
        EXPECT_EQ(testing::rowsOf(main.collectionTable()), c.rows);
        ASSERT_EQ(window.questions.size(), c.questions);
        EXPECT_EQ(window.questions[0].buttons, (std::vector<std::string>{"追加", "替换", "取消"}));
        EXPECT_NE(window.questions[0].text.find(file("other.txt")), std::string::npos);
        EXPECT_EQ(main.hasUnsavedRows(), c.unsavedAfter);
    }
}

TEST_F(KeepingRows, StartOverUnsavedRowsAsksFirstAndACancelRunsNothing)
{
    PointTable& table = main_.collectionTable();
    EarthHandles handles;
    const TerrainFactory terrain = [](EarthHandles&) -> TerrainResult<std::unique_ptr<TerrainQuery>> {
        return std::unique_ptr<TerrainQuery>(std::make_unique<Fixed>(0));
    };
    RecordingWindow collection;
    CollectionWindowHandlers handlers(table, terrain, handles, collection, collection, &main_);

    collection.answers = {int(messages::UnsavedAnswer::Cancel)};
    handlers.startSampling({true, false, false, false});
    EXPECT_EQ(collection.log, std::vector<std::string>{"ask " + collection.questions.at(0).text.substr(0, collection.questions[0].text.find('\n'))});
    EXPECT_EQ(table.rowCount(), 2);

    collection.answers = {int(messages::UnsavedAnswer::DoNotSave)};
    handlers.startSampling({true, false, false, false});
    EXPECT_EQ(table.rowCount(), 336);
    EXPECT_TRUE(main_.hasUnsavedRows());
}

TEST(ConversionWindowHandlers, ConvertingAgainAsksWhetherToReplaceOrAppendAndExportsSayWhatTheyWrote)
{
    using messages::ConvertAnswer;
    PointTable collection;
    testing::appendRows(collection, {{"1", "30.5", "114.25", "20"}, {"2", "30.5", "114.5", "21"}});
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"replace", {int(ConvertAnswer::Replace)}, {"1", "2"}},
        {"append", {int(ConvertAnswer::Append)}, {"1", "2", "3", "4"}},
        {"cancel", {int(ConvertAnswer::Cancel)}, {"1", "2"}},
        {"the box closed", {}, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        MemorySettings settings;
        ConversionWindowHandlers handlers(collection, settings, window);
        handlers.convert();
        EXPECT_TRUE(window.questions.empty());
        window.answers = c.answers;
        handlers.convert();
        ASSERT_EQ(window.questions.size(), 1u);
        EXPECT_EQ(window.questions[0].buttons, (std::vector<std::string>{"替换", "追加", "取消"}));
        EXPECT_EQ(window.questions[0].defaultButton, int(ConvertAnswer::Replace));
        std::vector<std::string> numbers;
        for (int row = 0; row < handlers.planeTable().rowCount(); ++row)
            numbers.push_back(handlers.planeTable().cellText(row, 0));
        EXPECT_EQ(numbers, c.numbers);
    }

    testing::ScratchFolder folder("conversion-notes");
    RecordingWindow window;
    MemorySettings settings;
    ConversionWindowHandlers handlers(collection, settings, window);
    handlers.convert();
    window.files = {(folder / "points.dat").string()};
    handlers.exportCass();
    EXPECT_EQ(window.entries("note"),
              std::vector<std::string>{"note 已写出 CASS 点文件 " + (folder / "points.dat").string() + "，2 个点"});
}

}  // namespace
}  // namespace vormelin

namespace vormelin {
namespace {

// The 坐标系统 window's fields as they are typed: lists by commas (the input
// method's "，" too) or blanks, numbers whole; a field that does not read
// names itself.
TEST(SystemForm, FieldsReadAsTyped)
{
    using Field = SystemFormError::Field;
    struct Case {
        const char* four;
        std::optional<FourParameters> read;  // nullopt: refused, naming the field
    };
    const Case cases[] = {
        {"-85.25,140.5,20,15", FourParameters{-85.25, 140.5, 20, 15}},
        {" -85.25 , 140.5, 20 ,15 ", FourParameters{-85.25, 140.5, 20, 15}},
        {"-85.25，140.5，20，15", FourParameters{-85.25, 140.5, 20, 15}},
        {"-85.25 140.5\t20  15", FourParameters{-85.25, 140.5, 20, 15}},
        {"-85.25,140.5,,20,15", std::nullopt},
        {"-85.25,140.5,20,15,", std::nullopt},
        {"-85.25,140.5,20", std::nullopt},
        {"-85.25,140.5,20,1e999", std::nullopt},
        {"-85.25,140.5,20,15m", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.four);
        SystemForm form;
        form.four = c.four;
        const auto read = readSystemForm(form);
        if (c.read) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->choice.planeTransform, c.read);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().field, Field::four);
            EXPECT_EQ(read.error().text, c.four);
        }
    }
}

// What the settings keep comes back as it was typed; kept fields that no
// longer make a system (a zone beyond the zones) give the default.
TEST(SystemForm, SettingsKeepTheFieldsAsTyped)
{
    MemorySettings settings;
    EXPECT_EQ(loadSystemForm(settings), SystemForm{});
    SystemForm form;
    form.datum = 2;
    form.sixDegree = true;
    form.zoneMode = SystemForm::ZoneMode::fixedZone;
    form.zone = " 20";
    form.zonePrefix = false;
    form.seven = "1, 2, 3, 0.5, 0.5, 0.5, 2";
    form.convention = 1;
    form.keepNumbers = true;
    form.heightOffset = "-0.25";
    saveSystemForm(settings, form);
    EXPECT_EQ(loadSystemForm(settings), form);
    const DesktopSystem system = loadDesktopSystem(settings);
    EXPECT_EQ(system.choice.zone, 20);
    EXPECT_EQ(system.choice.convention, RotationConvention::coordinateFrame);
    EXPECT_EQ(system.heightOffset, -0.25);
    EXPECT_EQ(system.numbering, PointNumbering::keep);
    EXPECT_FALSE(system.isDefault());

    settings.values["CoordinateSystem/Zone"] = "61";
    EXPECT_TRUE(loadDesktopSystem(settings).isDefault());
}

}  // namespace
}  // namespace vormelin
