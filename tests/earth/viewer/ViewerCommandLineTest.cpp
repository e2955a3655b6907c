// The viewer's command line, which the Win32 form reads whole (the Qt form
// takes --view from it): what each form of it opens, and the usage errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "earth/viewer/ViewerCommandLine.h"

namespace vormelin::earth {
namespace {

TEST(ViewerCommandLine, TakesWhatEachFormOpens)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string dem;
        bool world;
        std::optional<std::string> prefix;
        std::string cache;
        std::string cacheSize;
        std::optional<double> viewWidth;
    };
    const Case cases[] = {
        {{}, "", false, std::nullopt, "", "", std::nullopt},
        {{"C:\\地形\\dem.tif", "--view", "49.61,6.13,20000"}, "C:\\地形\\dem.tif", false, std::nullopt, "", "", 20000},
        {{"--view=49.61,6.13,500", "dem.tif"}, "dem.tif", false, std::nullopt, "", "", 500},
        {{"--world"}, "", true, std::nullopt, "", "", std::nullopt},
        {{"--world", "https://copernicus-dem-90m.s3.amazonaws.com", "--cache", "D:\\cache", "--cache-size=500M"},
         "", true, "https://copernicus-dem-90m.s3.amazonaws.com", "D:\\cache", "500M", std::nullopt},
        // The prefix is the one positional argument, wherever it stands.
        {{"http://127.0.0.1:8080", "--world"}, "", true, "http://127.0.0.1:8080", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto line = parseViewerCommandLine(c.arguments);
        ASSERT_TRUE(line) << line.error();
        EXPECT_EQ(line->dem, c.dem);
        EXPECT_EQ(line->world, c.world);
        EXPECT_EQ(line->worldArguments.prefix, c.prefix);
        EXPECT_EQ(line->worldArguments.cache, c.cache);
        EXPECT_EQ(line->worldArguments.cacheSize, c.cacheSize);
        EXPECT_EQ(line->view ? std::optional<double>(line->view->width) : std::nullopt, c.viewWidth);
    }
}

TEST(ViewerCommandLine, SaysWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    const Case cases[] = {
        {{"--view", "49.61,6.13"}, "--view takes LAT,LON,WIDTH, such as 49.61,6.13,20000"},
        {{"--view", "49.61,6.13,20000,1"}, "--view takes LAT,LON,WIDTH"},
        {{"--view", "49.61,6.13,20 km"}, "--view takes LAT,LON,WIDTH"},
        {{"--view", "86,6.13,20000"}, "--view: "},
        {{"--view", "49.61,6.13,0.5"}, "--view: "},
        {{"--view"}, "--view needs a value"},
        {{"--cache"}, "--cache needs a value"},
        {{"a.tif", "b.tif"}, "give at most one DEM (or, with --world, one prefix)"},
        {{"--world=http://x"}, "unknown option --world=http://x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto line = parseViewerCommandLine(c.arguments);
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error().rfind(c.says, 0), 0u) << line.error();
    }
}

}  // namespace
}  // namespace vormelin::earth
