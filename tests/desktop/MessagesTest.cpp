#include "desktop/Messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>

#include "geodesy/CollectionRows.h"
#include "support/Locales.h"

namespace vormelin {
namespace {

using messages::Language;

// The user's locale is Chinese, with zh_CN compiled where the machine has
// none: the system's reasons then come in Chinese (the C library's
// translations, libc-l10n).
bool chineseLocale()
{
    static const bool available = [] {
        if (!testing::provideLocale("zh_CN.UTF-8", "zh_CN"))
            return false;
        ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
        return true;
    }();
    return available;
}

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { messages::useLanguage(Language::Chinese); }
    void TearDown() override { messages::useLanguage(Language::Chinese); }
};

FileError systemError(int code, const char* english)
{
    return FileError{"/home/surveyor/采集文本1.TXT", english, true, FileProblem::System, static_cast<std::uint32_t>(code)};
}

SamplingFailure failureAt(TerrainProblem problem, std::string reason)
{
    return SamplingFailure{2, 9, -0.2, -0.8666666666666667, std::move(reason), problem};
}

// English words in a Chinese message, other than the names it must carry
// (programs, formats, file names, the service's own words).
std::string englishWordsIn(std::string text, std::initializer_list<std::string> allowed)
{
    for (const std::string& name : allowed)
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.erase(at, name.size());
    std::smatch word;
    if (std::regex_search(text, word, std::regex("[A-Za-z]{2,}")))
        return word.str();
    return {};
}

TEST_F(MessagesTest, EnglishOnlyForAnEnglishLocale)
{
    struct Case {
        const char* locale;
        Language language;
    };
    const Case cases[] = {
        {"en_US.UTF-8", Language::English}, {"en_GB", Language::English}, {"en-US", Language::English},
        {"en", Language::English},          {"EN_us", Language::English}, {"zh_CN.UTF-8", Language::Chinese},
        {"zh-Hans-CN", Language::Chinese},  {"de_DE", Language::Chinese}, {"C", Language::Chinese},
        {"POSIX", Language::Chinese},       {"", Language::Chinese},      {"eng", Language::Chinese},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messages::languageOfLocale(c.locale), c.language) << c.locale;
}

TEST_F(MessagesTest, FileFailuresGiveTheSystemsReasonInTheUsersLanguage)
{
    if (!chineseLocale())
        GTEST_SKIP() << "no zh_CN locale on this machine";
    const FileError missing = systemError(ENOENT, "No such file or directory");
    EXPECT_EQ(messages::fileReason(missing), "没有那个文件或目录");
    EXPECT_EQ(messages::collectionNotSaved(missing.path, messages::fileReason(missing)),
              "采集表没有保存。\n\n文件：/home/surveyor/采集文本1.TXT\n原因：没有那个文件或目录\n\n"
              "同名的已有文件保持原样。请选择一个有写入权限的文件夹，或换一个文件名，然后再保存。");

    // The reasons of the core's own, and one that came without a code.
    EXPECT_EQ(messages::fileReason(FileError{"x", "no file name given", true, FileProblem::NoFileName}),
              "没有给出文件名");
    EXPECT_EQ(messages::fileReason(FileError{"x", "Is a directory", true, FileProblem::IsDirectory}),
              "这是一个文件夹");
    EXPECT_EQ(messages::fileReason(FileError{"x", "disk on fire", true}), "disk on fire");

    // English messages still take the system's words in the user's language:
    // the system speaks as the user set it up.
    messages::useLanguage(Language::English);
    EXPECT_EQ(messages::collectionFileNotOpened("a.txt", messages::fileReason(missing)),
              "The collection file could not be opened.\n\nFile: a.txt\nReason: 没有那个文件或目录\n\n"
              "The table is unchanged. Check the file's name and permissions and open it again.");
    EXPECT_EQ(messages::fileReason(FileError{"x", "no file name given", true, FileProblem::NoFileName}),
              "no file name given");
}

TEST_F(MessagesTest, SamplingFailuresSayWhereAndWhatToDo)
{
    struct Case {
        TerrainProblem problem;
        std::string reason;
        std::string chinese;
    };
    const std::string place = "\n采集停在第 2 行第 9 列的格网点（x = -0.2，y = -0.8666666666666667）。";
    const std::string kept = "\n\n采集表保持原样。";
    const Case cases[] = {
        {TerrainProblem::NotAnswering,
         "vormelin-earth stopped answering (Did not receive a reply. Possible causes include: the remote "
         "application did not send a reply, ...): start vormelin-earth again and repeat the run",
         "采集失败：vormelin-earth 停止了应答：它没有在规定的时间内回答，或者与它的连接已经断开。" + place + kept
             + "请检查 vormelin-earth 是否仍在运行并有响应（必要时关闭后重新启动它），然后再点击“开始”重新采集。"},
        {TerrainProblem::NotRunning,
         "vormelin-earth is not running on the session bus: start vormelin-earth first, then sample again",
         "采集失败：无法连接 vormelin-earth：它没有运行，也无法自动启动。" + place + kept
             + "请先启动 vormelin-earth，显示要采集的区域，然后再点击“开始”。"},
        // No terrain, and what else may go wrong: the service's own words
        // say where and why.
        {TerrainProblem::NoTerrain, "no terrain at latitude 49.6, longitude 5.5: outside the DEM luxembourg-30s.tif",
         "采集失败：这个格网点下面没有地形。" + place
             + "\n\n原因：no terrain at latitude 49.6, longitude 5.5: outside the DEM luxembourg-30s.tif" + kept
             + "请移动或放大 vormelin-earth 的视图，使整个视图都落在有地形的区域内，然后再点击“开始”。"},
        {TerrainProblem::Other, "vormelin-earth failed the query: odd (org.example.Odd)",
         "采集失败：查询地形时出错。" + place + "\n\n原因：vormelin-earth failed the query: odd (org.example.Odd)" + kept
             + "请确认 vormelin-earth 正在运行并显示要采集的区域，然后再点击“开始”。"},
        {TerrainProblem::OutOfMemory, "out of memory",
         "采集失败：内存不足。" + place + kept + "请关闭其他程序，或选择较小的采集密度，然后再点击“开始”。"},
    };
    for (const Case& c : cases) {
        const SamplingFailure failure = failureAt(c.problem, c.reason);
        EXPECT_EQ(messages::samplingFailed(failure), c.chinese);
        messages::useLanguage(Language::English);
        const std::string english = messages::samplingFailed(failure);
        EXPECT_EQ(english.rfind("Sampling failed: " + failure.message() + "\n\nThe collection table was left as it "
                                "was. ", 0),
                  0u)
            << english;
        messages::useLanguage(Language::Chinese);
    }
    // A failure before the grid (no service at all) names no node.
    EXPECT_EQ(messages::samplingFailed(SamplingFailure{0, 0, 0, 0, "x", TerrainProblem::NotRunning}),
              "采集失败：无法连接 vormelin-earth：它没有运行，也无法自动启动。" + kept
                  + "请先启动 vormelin-earth，显示要采集的区域，然后再点击“开始”。");
    EXPECT_NE(messages::samplingFailed(SamplingFailure{12, 0, 0, 0, "x", TerrainProblem::NotAnswering})
                  .find("\n采集停在第 12 行之后。"),
              std::string::npos);
}

TEST_F(MessagesTest, SamplingFailuresNameTheServiceThatWasAsked)
{
    struct Case {
        TerrainService service;
        std::string chinese;  // the advice's start
        std::string english;
    };
    const Case cases[] = {
        {TerrainService::vormelinEarth, "请检查 Vormelin Earth 是否仍在运行", "Check that Vormelin Earth is running"},
        {TerrainService::googleEarth, "请检查谷歌地球是否仍在运行", "Check that Google Earth is running"},
        {TerrainService::either, "请检查 Vormelin Earth 或谷歌地球是否仍在运行",
         "Check that Vormelin Earth or Google Earth is running"},
    };
    for (const Case& c : cases) {
        SamplingFailure failure = failureAt(TerrainProblem::NotAnswering, "stopped answering");
        failure.service = c.service;
        EXPECT_NE(messages::samplingFailed(failure).find(c.chinese), std::string::npos)
            << messages::samplingFailed(failure);
        messages::useLanguage(Language::English);
        EXPECT_NE(messages::samplingFailed(failure).find(c.english), std::string::npos)
            << messages::samplingFailed(failure);
        messages::useLanguage(Language::Chinese);
    }
}

TEST_F(MessagesTest, RowsTakenAsZeroAreListedByKind)
{
    ConversionReport report;
    for (int row = 1; row <= 12; ++row)
        report.withoutNumber.add(row * 3);
    report.outOfRange.add(4);
    report.withoutResult.add(4);
    EXPECT_EQ(messages::convertedRowsNotPoints(report),
              "有 12 行的纬度、经度或海拔不是数字（第 3、6、9、12、15、18、21、24、27、30 等行）；这些值按 0 "
              "计算，所以这些行的平面坐标不是真实的点。\n\n"
              "有 1 行的纬度超出 -90 到 90 度，或经度超出 -360 到 360 度（第 4 行）；这一行按原值投影，请检查。\n\n"
              "有 1 行在该坐标系中没有有限的平面坐标（第 4 行）；这一行的平面坐标按 0 写出，不是真实的点。\n\n"
              "请在采集文本文件中改正这些行，重新打开后再转换。");
    RowList loaded;
    loaded.add(2);
    EXPECT_EQ(messages::loadedRowsWithoutNumber("a.txt", loaded),
              "a.txt：有 1 行的纬度、经度或海拔不是数字（第 2 行）。这一行按文件原样载入，转换时这些值按 0 "
              "计算。\n\n请在采集文本文件中改正这一行，以免得到不真实的点。");

    messages::useLanguage(Language::English);
    EXPECT_EQ(messages::convertedRowsNotPoints(report).rfind(conversionWarnings(report)[0] + "\n\n"
                                                                 + conversionWarnings(report)[1] + "\n\n",
                                                             0),
              0u);
    EXPECT_EQ(messages::loadedRowsWithoutNumber("a.txt", loaded), "a.txt: " + describeLoadedRowsWithoutNumber(loaded));

    // An altitude beyond the earth is one more kind, in either language.
    ConversionReport high;
    high.elevationOutOfRange.add(7);
    EXPECT_EQ(messages::convertedRowsNotPoints(high), conversionWarnings(high)[0] + "\n\n"
                                                          "Correct those rows in the collection text file, open it "
                                                          "again and convert again.");
    messages::useLanguage(Language::Chinese);
    EXPECT_EQ(messages::convertedRowsNotPoints(high),
              "有 1 行的海拔（或加上高程改正后的高程）超出 -100000 到 100000 米（第 7 行）；这个值按 0 计算，所以这一行的"
              "平面坐标不是真实的点。\n\n请在采集文本文件中改正这一行，重新打开后再转换。");
}

// Every message in Chinese carries no English but the names it must: a
// text forgotten in English shows here.
TEST_F(MessagesTest, ChineseMessagesHaveNoEnglishWords)
{
    const FileError denied{"a.txt", "Permission denied", true, FileProblem::NoTemporary};
    const std::string reason = messages::fileReason(denied);
    ConversionReport report;
    report.withoutNumber.add(4);
    report.outOfRange.add(5);
    report.withoutResult.add(6);
    report.elevationOutOfRange.add(6);
    report.beyondReach.add(8);
    RowList loaded;
    loaded.add(7);
    const std::string texts[] = {
        messages::collectionTooLargeToSave(),
        messages::collectionNotSaved("a.txt", reason),
        messages::collectionFileNotOpened("a.txt", reason),
        messages::collectionFileNotLoaded("a.txt", messages::outOfMemoryReason()),
        messages::collectionFileNotLoaded("a.txt", messages::tableFullReason()),
        messages::conversionOutOfMemory(),
        messages::convertedRowsNotPoints(report),
        messages::loadedRowsWithoutNumber("a.txt", loaded),
        messages::notACollectionFile("a.txt", 24),
        messages::cannotStart("x"),
        messages::stepNotFinished(""),
        messages::stepNotFinished("x"),
        // The system's words, where the machine has them in Chinese.
        chineseLocale() ? messages::fileReason(FileError{"a.txt", "File too large", true, FileProblem::System, EFBIG, true})
                        : std::string(),
        messages::pointFileNotWritten("CASS", "a.txt", reason),
        messages::pointFileNotWritten("MapGIS", "a.txt", messages::fileReason(FileError{"", "", true,
                                                                                         FileProblem::TooLarge})),
        messages::samplingFailed(failureAt(TerrainProblem::NotAnswering, "stopped answering")),
        messages::samplingFailed(failureAt(TerrainProblem::NotRunning, "not running")),
        messages::samplingFailed(failureAt(TerrainProblem::OutOfMemory, "out of memory")),
    };
    for (const std::string& text : texts)
        EXPECT_EQ(englishWordsIn(text, {"Vormelin", "vormelin-earth", "CASS", "MapGIS", "a.txt"}), "") << text;
}

}  // namespace
}  // namespace vormelin
