// The toolkit-free part of the desktop program: the window definitions both
// forms build from, and what the handlers ask of a form's window.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "desktop/CollectionWindowHandlers.h"
#include "desktop/WindowDefinition.h"
#include "sampling/GridDensity.h"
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

// A form's window as the handlers see it: what they asked, in order.
class RecordingWindow final : public WindowPort, public ProgressView {
public:
    std::optional<std::string> chooseFile(FileDialogMode, std::string_view proposal, std::string_view) override
    {
        log.push_back("choose " + std::string(proposal));
        return std::nullopt;
    }
    void showFailure(std::string_view message) override { log.push_back("failure " + std::string(message)); }
    void beginBusy() override { log.push_back("busy"); }
    void endBusy() override { log.push_back("idle"); }
    void closeWindow() override { log.push_back("close"); }
    void setProgress(int percent) override { log.push_back("bar " + std::to_string(percent)); }

    std::vector<std::string> log;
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

        std::vector<std::string> expected{"busy"};
        if (failAt == 0) {
            for (int i = 1; i <= 16; ++i)
                expected.push_back("bar " + std::to_string(i * 100 / 16));
            expected.insert(expected.end(), {"idle", "close"});
            EXPECT_EQ(table.rowCount(), 336);
        } else {
            // Row 2 fails at its first node: the bar went back to 0, the
            // window stays open with the table as it was.
            expected.insert(expected.end(), {"bar 6", "idle", "bar 0"});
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

}  // namespace
}  // namespace vormelin
