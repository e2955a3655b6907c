#include "desktop/Messages.h"

#include <initializer_list>

#include "files/SystemReason.h"
#include "geodesy/CollectionRows.h"
#include "base/Languages.h"
#include "table/CellText.h"

namespace vormelin::messages {

namespace {

Language language = Language::Chinese;

// One text in both languages.
struct Text {
    std::string_view chinese;
    std::string_view english;
};

std::string_view say(const Text& text) noexcept
{
    return language == Language::English ? text.english : text.chinese;
}

// The text with {0}, {1}, ... replaced by the values, in the order each
// language puts them.
std::string fill(const Text& text, std::initializer_list<std::string_view> values)
{
    return fillPlaces(say(text), values);
}

// The terrain service the user starts and looks at, as the messages name it:
// the one a failure names, else the platform's. On Windows the program asks
// Vormelin Earth, and Google Earth when none runs. A Latin name stands
// apart from the Chinese text around it by a blank, except beside
// full-width punctuation (tidyBlanks).
constexpr Text kVormelinEarth{" Vormelin Earth ", "Vormelin Earth"};
constexpr Text kGoogleEarth{"谷歌地球", "Google Earth"};
constexpr Text kEitherEarth{" Vormelin Earth 或谷歌地球", "Vormelin Earth or Google Earth"};
#ifdef _WIN32
constexpr Text kPlatformService = kEitherEarth;
#else
constexpr Text kPlatformService{" vormelin-earth ", "vormelin-earth"};
#endif

const Text& serviceText(TerrainService service) noexcept
{
    switch (service) {
    case TerrainService::vormelinEarth:
        return kVormelinEarth;
    case TerrainService::googleEarth:
        return kGoogleEarth;
    case TerrainService::either:
        return kEitherEarth;
    case TerrainService::unnamed:
        break;
    }
    return kPlatformService;
}

bool fullWidthPunctuationAt(std::string_view text, std::size_t at)
{
    for (const std::string_view mark : {"：", "，", "。", "（", "）", "、", "“", "”"})
        if (text.substr(at, mark.size()) == mark)
            return true;
    return false;
}

bool fullWidthPunctuationBefore(std::string_view text, std::size_t at)
{
    for (const std::string_view mark : {"：", "，", "。", "（", "）", "、", "“", "”"})
        if (at >= mark.size() && text.substr(at - mark.size(), mark.size()) == mark)
            return true;
    return false;
}

// Drops the blanks of a Chinese text that stand at its ends or beside
// full-width punctuation.
std::string tidyBlanks(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' '
            && (i == 0 || i + 1 == text.size() || text[i + 1] == '\n' || text[i - 1] == '\n'
                || fullWidthPunctuationAt(text, i + 1) || fullWidthPunctuationBefore(text, i)))
            continue;
        out += text[i];
    }
    return out;
}

constexpr Text kFileFailure{"{0}\n\n文件：{1}\n原因：{2}\n\n{3}", "{0}\n\nFile: {1}\nReason: {2}\n\n{3}"};

constexpr Text kWriteAdvice{
    "同名的已有文件保持原样。请选择一个有写入权限的文件夹，或换一个文件名，然后{0}。",
    "Any file of that name was left as it was. Choose a folder you can write to, or another name, and {0}."};

constexpr Text kOpenAdvice{"采集表没有改变。请检查文件名和文件的访问权限，然后再打开。",
                           "The table is unchanged. Check the file's name and permissions and open it again."};

std::string fileFailure(std::string_view what, std::string_view fileName, std::string_view reason,
                        std::string_view advice)
{
    return fill(kFileFailure, {what, fileName, reason, advice});
}

// "第 4 行", "第 4、9、12 行", "第 4、9、12 等行" when there are more than
// are listed.
std::string chineseRowNumbers(const RowList& rows)
{
    std::string text = "第 ";
    for (std::size_t k = 0; k < rows.first.size(); ++k)
        text += (k == 0 ? "" : "、") + wholeNumberText(rows.first[k]);
    return text + (rows.count > static_cast<std::int64_t>(rows.first.size()) ? " 等行" : " 行");
}

// The system's words in the user's language.
std::string systemWords(const FileError& error)
{
    std::string text = systemReason(error.systemCode, ReasonLanguage::User);
    if (error.partlyRewritten)
        text += std::string(say({"；文件可能已被部分改写", "; the file may be partly rewritten"}));
    return text;
}

}  // namespace

Language languageOfLocale(std::string_view localeName) noexcept
{
    return localeSpeaksEnglish(localeName) ? Language::English : Language::Chinese;
}

void useLanguage(Language chosen) noexcept
{
    language = chosen;
}

Language currentLanguage() noexcept
{
    return language;
}

std::string fileReason(const FileError& error)
{
    switch (error.problem) {
    case FileProblem::Other:
        break;
    case FileProblem::System:
        return systemWords(error);
    case FileProblem::IsDirectory:
        return std::string(say({"这是一个文件夹", "Is a directory"}));
    case FileProblem::OutOfMemory:
        return std::string(say({"内存不足（文件太大，无法载入）", "out of memory (the file is too large to load)"}));
    case FileProblem::TooLarge:
        return std::string(say({"文件太大，无法载入", "the file is too large to load"}));
    case FileProblem::NoFileName:
        return std::string(say({"没有给出文件名", "no file name given"}));
    case FileProblem::NoTemporary:
        return std::string(say({"无法在该文件夹中创建临时文件", "cannot create a temporary file"}));
    }
    return error.reason;
}

std::string outOfMemoryReason()
{
    return std::string(say({"内存不足", "out of memory"}));
}

std::string tableFullReason()
{
    return std::string(say({"采集表已满，不能再增加行", "the table holds the most rows it can"}));
}

std::string cannotStart(std::string_view reason)
{
    return fill({"Vormelin 无法启动。\n\n原因：{0}", "Vormelin cannot start.\n\nReason: {0}"}, {reason});
}

std::string collectionTooLargeToSave()
{
    return std::string(say({"内存不足，无法生成采集文本；没有保存任何文件。请关闭其他程序，然后再保存。",
                            "There is not enough memory to build the collection text. Nothing was saved."}));
}

std::string collectionNotSaved(std::string_view fileName, std::string_view reason)
{
    return fileFailure(say({"采集表没有保存。", "The collection could not be saved."}), fileName, reason,
                       fill(kWriteAdvice, {say({"再保存", "save again"})}));
}

std::string collectionFileNotOpened(std::string_view fileName, std::string_view reason)
{
    return fileFailure(say({"采集文本文件无法打开。", "The collection file could not be opened."}), fileName, reason,
                       say(kOpenAdvice));
}

std::string notACollectionFile(std::string_view fileName, std::uint64_t nulOffset)
{
    const std::string offset = std::to_string(nulOffset);
    return fileFailure(say({"这个文件不是采集文本文件。", "The file is not a collection text file."}), fileName,
                       fill({"文件中有空字节（第一个在偏移 {0} 处），采集文本文件中不会有这种字节",
                             "it holds NUL bytes (the first at offset {0}), which a collection text file never does"},
                            {offset}),
                       say({"采集表没有改变。请打开一个采集文本文件，例如用“保存”保存的文件。",
                            "The table is unchanged. Open a collection text file, such as one saved with “保存”."}));
}

std::string loadedRowsWithoutNumber(std::string_view fileName, const RowList& rows)
{
    if (language == Language::English)
        return std::string(fileName) + ": " + describeLoadedRowsWithoutNumber(rows);
    const bool one = rows.count == 1;
    return std::string(fileName) + "：有 " + wholeNumberText(rows.count) + " 行的纬度、经度或海拔不是数字（"
        + chineseRowNumbers(rows) + "）。" + (one ? "这一行" : "这些行")
        + "按文件原样载入，转换时这些值按 0 计算。\n\n请在采集文本文件中改正" + (one ? "这一行" : "这些行")
        + "，以免得到不真实的点。";
}

std::string collectionFileNotLoaded(std::string_view fileName, std::string_view reason)
{
    return fileFailure(say({"采集文本文件无法载入。", "The collection file could not be loaded."}), fileName, reason,
                       say({"采集表没有改变。请关闭其他程序以释放内存，或把文件分成几个较小的文件，然后再打开。",
                            "The table is unchanged. Close other programs to free memory, or split the file into "
                            "smaller ones, and open it again."}));
}

std::string terrainServiceUnreachable()
{
    return "the terrain service could not be reached";
}

std::string samplingFailed(const SamplingFailure& failure)
{
    const std::string_view service = say(serviceText(failure.service));
    struct Wording {
        Text headline;  // Chinese: what happened; English: unused (the failure's own text says it)
        Text advice;
        bool withReason;  // whether the failure's own text is worth showing beside the Chinese
    };
    Wording wording{};
    switch (failure.problem) {
    case TerrainProblem::NotRunning:
        wording = {{"无法连接{0}：它没有运行，也无法自动启动。", ""},
                   {"请先启动{0}，显示要采集的区域，然后再点击“开始”。",
                    "Start {0}, show the area to sample, and click “开始” again."},
                   false};
        break;
    case TerrainProblem::NotAnswering:
        wording = {{"{0}停止了应答：它没有在规定的时间内回答，或者与它的连接已经断开。", ""},
                   {"请检查{0}是否仍在运行并有响应（必要时关闭后重新启动它），然后再点击“开始”重新采集。",
                    "Check that {0} is running and responding (close and start it again if need be), then click "
                    "“开始” to sample again."},
                   false};
        break;
    case TerrainProblem::NoTerrain:
        wording = {{"这个格网点下面没有地形。", ""},
                   {"请移动或放大{0}的视图，使整个视图都落在有地形的区域内，然后再点击“开始”。",
                    "Move or zoom the view of {0} until all of it lies over terrain, then click “开始” again."},
                   true};
        break;
    case TerrainProblem::OutOfMemory:
        wording = {{"内存不足。", ""},
                   {"请关闭其他程序，或选择较小的采集密度，然后再点击“开始”。",
                    "Close other programs or choose a smaller density, then click “开始” again."},
                   false};
        break;
    case TerrainProblem::ViewChanged:
    case TerrainProblem::OtherTerrain:
    case TerrainProblem::NotANumber:
    case TerrainProblem::Other:
        wording = {{"查询地形时出错。", ""},
                   {"请确认{0}正在运行并显示要采集的区域，然后再点击“开始”。",
                    "Make sure {0} is running and shows the area to sample, then click “开始” again."},
                   true};
        break;
    }

    const std::string advice = fill(wording.advice, {service});
    if (language == Language::English)
        return "Sampling failed: " + failure.message() + "\n\nThe collection table was left as it was. " + advice;

    std::string text = "采集失败：" + tidyBlanks(fill(wording.headline, {service}));
    if (failure.gridRow > 0 && failure.column > 0)
        text += "\n采集停在第 " + wholeNumberText(failure.gridRow) + " 行第 " + wholeNumberText(failure.column)
            + " 列的格网点（x = " + realText(failure.x) + "，y = " + realText(failure.y) + "）。";
    else if (failure.gridRow > 0)
        text += "\n采集停在第 " + wholeNumberText(failure.gridRow) + " 行之后。";
    if (wording.withReason && !failure.reason.empty())
        text += "\n\n原因：" + failure.reason;
    return text + "\n\n采集表保持原样。" + tidyBlanks(advice);
}

std::string conversionOutOfMemory()
{
    return std::string(say({"内存不足，无法转换整个采集表；平面坐标表中是到目前为止已转换的行。请关闭其他程序，然后再转换。",
                            "There is not enough memory to convert the collection table; the plane table holds the "
                            "rows converted so far."}));
}

std::string convertedRowsNotPoints(const ConversionReport& report)
{
    std::string text;
    const auto add = [&text](const std::string& warning) {
        if (!warning.empty())
            text += (text.empty() ? "" : "\n\n") + warning;
    };
    if (language == Language::English) {
        for (const std::string& warning : conversionWarnings(report))
            add(warning);
        add("Correct those rows in the collection text file, open it again and convert again.");
        return text;
    }
    const auto rows = [](const RowList& list, const char* have) {
        const bool one = list.count == 1;
        return "有 " + wholeNumberText(list.count) + " 行" + have + "（" + chineseRowNumbers(list) + "）；"
            + (one ? "这个值按 0 计算，所以这一行的平面坐标不是真实的点。"
                   : "这些值按 0 计算，所以这些行的平面坐标不是真实的点。");
    };
    if (!report.withoutNumber.empty())
        add(rows(report.withoutNumber, "的纬度、经度或海拔不是数字"));
    if (!report.outOfRange.empty()) {
        const bool one = report.outOfRange.count == 1;
        add("有 " + wholeNumberText(report.outOfRange.count) + " 行的纬度超出 -90 到 90 度，或经度超出 -360 到 360 度（"
            + chineseRowNumbers(report.outOfRange) + "）；" + (one ? "这一行" : "这些行") + "按原值投影，请检查。");
    }
    if (!report.elevationOutOfRange.empty())
        add(rows(report.elevationOutOfRange, "的海拔（或加上高程改正后的高程）超出 -100000 到 100000 米"));
    if (!report.beyondReach.empty())
        add(rows(report.beyondReach, "离投影带的中央子午线太远，超出了两侧相邻的带"));
    if (!report.withoutResult.empty()) {
        const bool one = report.withoutResult.count == 1;
        add("有 " + wholeNumberText(report.withoutResult.count) + " 行在该坐标系中没有有限的平面坐标（"
            + chineseRowNumbers(report.withoutResult) + "）；" + (one ? "这一行的平面坐标按 0 写出，不是真实的点。"
                                                                     : "这些行的平面坐标按 0 写出，不是真实的点。"));
    }
    const bool oneRow = report.withoutNumber.count + report.outOfRange.count + report.elevationOutOfRange.count
            + report.beyondReach.count + report.withoutResult.count
        == 1;
    add(std::string("请在采集文本文件中改正") + (oneRow ? "这一行" : "这些行") + "，重新打开后再转换。");
    return text;
}

std::string pointFileNotWritten(std::string_view format, std::string_view fileName, std::string_view reason)
{
    return fileFailure(fill({"{0} 点文件没有写入。", "The {0} point file could not be written."}, {format}),
                       fileName, reason, fill(kWriteAdvice, {say({"再输出", "export again"})}));
}

namespace {

Question question(std::string text, std::initializer_list<Text> buttons, int defaultButton, int escapeButton)
{
    Question asked{std::move(text), {}, defaultButton, escapeButton};
    for (const Text& button : buttons)
        asked.buttons.emplace_back(say(button));
    return asked;
}

constexpr Text kCancelButton{"取消", "Cancel"};

}  // namespace

std::string waitingForRow(int row, int rows, int asked)
{
    if (asked > 1)
        return fill({"等待地形数据… 第 {0}/{1} 行，第 {2} 次询问", "waiting for terrain… row {0} of {1}, asked {2} times"},
                    {std::to_string(row), std::to_string(rows), std::to_string(asked)});
    return fill({"等待地形数据… 第 {0}/{1} 行", "waiting for terrain… row {0} of {1}"},
                {std::to_string(row), std::to_string(rows)});
}

std::string samplingStopped()
{
    return std::string(say({"采集已停止，采集表没有改变", "sampling stopped; the table is unchanged"}));
}

Question unsavedRowsQuestion(int rows)
{
    return question(fill({"采集表中的 {0} 个点还没有保存，关掉或替换后就找不回来了。\n\n要先保存吗？",
                          "The {0} points of the collection have not been saved; once closed or replaced they are "
                          "gone.\n\nSave them first?"},
                         {std::to_string(rows)}),
                    {{"保存", "Save"}, {"不保存", "Don't save"}, kCancelButton},
                    static_cast<int>(UnsavedAnswer::Save), static_cast<int>(UnsavedAnswer::Cancel));
}

Question openIntoRowsQuestion(std::string_view fileName, int rows)
{
    return question(fill({"采集表中已有 {0} 个点。\n\n把“{1}”中的点追加到它们后面，还是用它们替换表中的点？",
                          "The collection already holds {0} points.\n\nAppend the points of “{1}” after them, "
                          "or replace the table's points with them?"},
                         {std::to_string(rows), fileName}),
                    {{"追加", "Append"}, {"替换", "Replace"}, kCancelButton},
                    static_cast<int>(OpenAnswer::Append), static_cast<int>(OpenAnswer::Cancel));
}

Question convertAgainQuestion(int rows)
{
    return question(fill({"平面坐标表中已有 {0} 个点。\n\n用这次转换的点替换它们，还是再追加一组？",
                          "The plane table already holds {0} points.\n\nReplace them with this conversion's "
                          "points, or append another set?"},
                         {std::to_string(rows)}),
                    {{"替换", "Replace"}, {"追加", "Append"}, kCancelButton},
                    static_cast<int>(ConvertAnswer::Replace), static_cast<int>(ConvertAnswer::Cancel));
}

std::string collectionSaved(std::string_view fileName, int points)
{
    return fill({"已保存 {0} 个点到 {1}", "saved {0} points to {1}"}, {std::to_string(points), fileName});
}

std::string pointFileWritten(std::string_view format, std::string_view fileName, int points)
{
    return fill({"已写出 {0} 点文件 {1}，{2} 个点", "wrote the {0} point file {1}, {2} points"},
                {format, fileName, std::to_string(points)});
}

std::string stepNotFinished(std::string_view reason)
{
    if (reason.empty())
        return std::string(say({"Vormelin 没能完成这一步。", "Vormelin could not finish this step."}));
    return fill({"Vormelin 没能完成这一步。\n\n原因：{0}", "Vormelin could not finish this step: {0}"}, {reason});
}

}  // namespace vormelin::messages
