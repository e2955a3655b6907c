#include "desktop/Messages.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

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
        if (report.withoutNumber.count + report.outOfRange.count + report.elevationOutOfRange.count
                + report.beyondReach.count + report.withoutResult.count
            > 0)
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
    const std::int64_t toCorrect = report.withoutNumber.count + report.outOfRange.count
        + report.elevationOutOfRange.count + report.beyondReach.count + report.withoutResult.count;
    if (toCorrect > 0)
        add(std::string("请在采集文本文件中改正") + (toCorrect == 1 ? "这一行" : "这些行") + "，重新打开后再转换。");
    if (report.farthest) {
        const FarFromMeridian& far = *report.farthest;
        add("第 " + wholeNumberText(report.farthestRow) + " 行离中央子午线 " + numberText(far.meridian.degrees) + "° 有 "
            + numberText(std::round(std::fabs(far.offsetDegrees) * 1000) / 1000) + "°，超过带的半宽 "
            + numberText(far.meridian.halfWidthDegrees) + "°：那里投影使长度变形 "
            + wholeNumberText(std::llround(far.scalePpm)) + " ppm（每公里 "
            + numberText(std::round(far.scalePpm / 100) / 10) + " 米）。共有 "
            + wholeNumberText(report.farFromMeridian.count) + " 行超出半宽；请选点所在的带或靠近测区的中央子午线。");
    }
    if (!report.repeatedNames.empty())
        add("第 " + wholeNumberText(report.repeatedNames.first.front()) + " 行的点号“" + report.firstRepeatedName
            + "”与前面的行相同（共 " + wholeNumberText(report.repeatedNames.count) + " 行重复："
            + chineseRowNumbers(report.repeatedNames) + "）；文件中点号保持原样，所以有的点同名。");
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

namespace vormelin::messages {

namespace {

constexpr Text kDatumNames[] = {{"WGS 84", "WGS 84"}, {"CGCS2000", "CGCS2000"}, {"西安80", "Xian 1980"},
                                {"北京54", "Beijing 1954"}};

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

std::string signedNumber(double value)
{
    return (value > 0 ? "+" : "") + numberText(value);
}

}  // namespace

std::string systemLabel(const DesktopSystem& system)
{
    if (system.isDefault())
        return {};
    const SystemChoice& c = system.choice;
    std::vector<std::string> parts;
    if (!c.definition.empty()) {
        parts.push_back(c.definition.size() > 40 ? c.definition.substr(0, 40) + "…" : c.definition);
    } else {
        parts.emplace_back(say(kDatumNames[static_cast<std::size_t>(c.datum.value_or(Datum::wgs84))]));
        parts.emplace_back(c.zoneWidth.value_or(3) == 6 ? say({"6°带", "6° zones"}) : say({"3°带", "3° zones"}));
        if (c.zone)
            parts.push_back(fill({"第{0}带", "zone {0}"}, {wholeNumberText(*c.zone)}));
        else if (c.centralMeridian)
            parts.push_back(fill({"中央子午线{0}°", "central meridian {0}°"}, {numberText(*c.centralMeridian)}));
        if (!c.zonePrefix)
            parts.emplace_back(say({"无带号", "no zone prefix"}));
        if (c.projectionHeight)
            parts.push_back(fill({"投影面{0}米", "projection surface {0} m"}, {numberText(*c.projectionHeight)}));
    }
    if (c.helmert)
        parts.emplace_back(say({"七参数", "seven parameters"}));
    if (c.planeTransform)
        parts.emplace_back(say({"四参数", "four parameters"}));
    if (system.heightOffset)
        parts.push_back(fill({"高程改正{0}米", "height offset {0} m"}, {signedNumber(*system.heightOffset)}));
    if (system.numbering == PointNumbering::keep)
        parts.emplace_back(say({"保留点号", "point numbers kept"}));
    return joined(parts);
}

std::string systemFormProblem(const SystemFormError& error)
{
    using Field = SystemFormError::Field;
    const std::string text = "“" + error.text + "”";
    switch (error.field) {
    case Field::zone:
        return fill({"带号须是整数，不是{0}。", "The zone must be a whole number, not {0}."}, {text});
    case Field::centralMeridian:
        return fill({"中央子午线须是以度为单位的数（如 113.75），不是{0}。",
                     "The central meridian must be a number of degrees (such as 113.75), not {0}."},
                    {text});
    case Field::projectionHeight:
        return fill({"投影面高程须是以米为单位的数，不是{0}。",
                     "The projection height must be a number of metres, not {0}."},
                    {text});
    case Field::projectionLatitude:
        return fill({"纬度须是以度为单位的数，或者留空（取各点的平均纬度），不是{0}。",
                     "The latitude must be a number of degrees, or empty (the points' mean latitude), not {0}."},
                    {text});
    case Field::four:
        return fill({"四参数须是四个数，用逗号分开：dX、dY（米）、旋转（秒）、尺度（ppm），不是{0}。",
                     "The four parameters are four numbers separated by commas: dX, dY (metres), the rotation "
                     "(arc-seconds) and the scale (ppm), not {0}."},
                    {text});
    case Field::seven:
        return fill({"七参数须是七个数，用逗号分开：tx、ty、tz（米）、rx、ry、rz（秒）、尺度（ppm），不是{0}。",
                     "The seven parameters are seven numbers separated by commas: tx, ty, tz (metres), rx, ry, rz "
                     "(arc-seconds) and the scale (ppm), not {0}."},
                    {text});
    case Field::heightOffset:
        return fill({"高程改正须是 -100000 到 100000 米之间的数，不是{0}。",
                     "The height offset must be a number of metres from -100000 to 100000, not {0}."},
                    {text});
    case Field::none:
        break;
    }
    if (!error.check)
        return {};
    const CrsError& e = *error.check;
    const std::string value = numberText(e.value);
    switch (e.problem) {
    case SystemProblem::definitionWithShorthand:
        return std::string(say({"“其他坐标系”给出整个坐标系；基准、带宽、投影带、带号和投影面只用于自己组成的高斯-克吕格坐标系。请清空其中一方。",
                                "“Other system” gives the whole system; the datum, zone width, zone, prefix and "
                                "projection surface build a Gauss-Krüger system of their own: clear one or the other."}));
    case SystemProblem::zoneWidth:
        return fill({"带宽只能是 3° 或 6°，不是 {0}。", "The zone width is 3° or 6°, not {0}."}, {value});
    case SystemProblem::zoneAndMeridian:
        return std::string(say({"带号和中央子午线都决定中央子午线，只能选一个。",
                                "The zone and the central meridian both choose the central meridian: choose one."}));
    case SystemProblem::zoneRange:
        return fill({"6°带的带号是 1 到 60（第 n 带的中央子午线为 6n−3），3°带的带号是 -60 到 60（中央子午线为 3n），不是 {0}。",
                     "A 6° zone is numbered from 1 to 60 (zone n has its central meridian at 6n − 3), a 3° zone from "
                     "-60 to 60 (at 3n), not {0}."},
                    {value});
    case SystemProblem::meridianRange:
        return fill({"中央子午线须在东经 -180 到 360 度之间，不是 {0}。",
                     "The central meridian must lie from -180 to 360 degrees east, not {0}."},
                    {value});
    case SystemProblem::projectionHeightRange:
        return fill({"投影面高程须在 -1000 到 10000 米之间，不是 {0}。",
                     "The projection height must lie from -1000 to 10000 metres, not {0}."},
                    {value});
    case SystemProblem::latitudeWithoutHeight:
        return std::string(say({"纬度只和投影面高程一起使用（在那里取地球的曲率半径），请填投影面高程或清空纬度。",
                                "The latitude goes with the projection height (the earth's radius is taken there): "
                                "give the projection height or clear the latitude."}));
    case SystemProblem::latitudeRange:
        return fill({"纬度须在 -90 到 90 度之间，不是 {0}。", "The latitude must lie between -90 and 90 degrees, not {0}."},
                    {value});
    case SystemProblem::helmertWithoutDatum:
        return std::string(say({"七参数把 WGS 84 转到另一个基准：请选择基准（CGCS2000、西安80 或北京54）或填“其他坐标系”。",
                                "The seven parameters carry WGS 84 into another datum: choose the datum (CGCS2000, "
                                "Xian 1980 or Beijing 1954) or give “other system”."}));
    case SystemProblem::helmertTranslation:
        return fill({"七参数的平移须在 -10000000 到 10000000 米之间，不是 {0}。",
                     "The translations of the seven parameters must lie from -10000000 to 10000000 metres, not {0}."},
                    {value});
    case SystemProblem::helmertRotation:
        return fill({"七参数的旋转须在 -3600 到 3600 秒之间，不是 {0}。",
                     "The rotations of the seven parameters must lie from -3600 to 3600 arc-seconds, not {0}."},
                    {value});
    case SystemProblem::helmertScale:
        return fill({"七参数的尺度以 ppm 计，须在 -100000 到 100000 之间，不是 {0}。",
                     "The scale of the seven parameters is in ppm, from -100000 to 100000, not {0}."},
                    {value});
    case SystemProblem::fourShift:
        return fill({"四参数的 dX、dY 须在 -1e9 到 1e9 米之间，不是 {0}。",
                     "dX and dY of the four parameters must lie from -1e9 to 1e9 metres, not {0}."},
                    {value});
    case SystemProblem::fourAngle:
        return fill({"四参数的旋转须在 -648000 到 648000 秒之间（半圈），不是 {0}。",
                     "The rotation of the four parameters must lie from -648000 to 648000 arc-seconds (half a "
                     "turn), not {0}."},
                    {value});
    case SystemProblem::fourScale:
        return fill({"四参数的尺度以 ppm 计，须大于 -1000000、不超过 1000000，不是 {0}。",
                     "The scale of the four parameters is in ppm, above -1000000 and up to 1000000, not {0}."},
                    {value});
    case SystemProblem::prefixWithoutZone:
        return std::string(say({"不加带号时，所有点须在同一个带：请选“固定带号”或“中央子午线”（否则两个带的横坐标无法区分）。",
                                "Without the zone prefix every point must lie in one zone: choose “fixed zone” or "
                                "“central meridian” (eastings of two zones could not be told apart)."}));
    case SystemProblem::sevenFitWithoutDatum:
        return std::string(say({"七参数是从 WGS 84 到另一个基准的参数：请先选择基准（CGCS2000、西安80 或北京54）或填“其他坐标系”。",
                                "Seven parameters carry WGS 84 into another datum: choose the datum (CGCS2000, Xian "
                                "1980 or Beijing 1954) or give “other system” first."}));
    case SystemProblem::conventionWithoutHelmert:
    case SystemProblem::epochRange:
    case SystemProblem::epochWithHelmert:
    case SystemProblem::epochWithoutCgcs2000:
    case SystemProblem::other:
        break;
    }
    return e.message;
}

std::string systemWindowNote(bool beyondSeries)
{
    if (beyondSeries)
        return std::string(say({"CGCS2000 按 WGS 84 使用（2025 年相差约 0.7 米）；西安80、北京54 须给四参数或七参数。",
                                "CGCS2000 is taken as WGS 84 (0.7 m apart in 2025); Xian 1980 and Beijing 1954 need "
                                "four or seven parameters."}));
    return std::string(say({"本程序没有带 PROJ 坐标转换库，只能用 WGS 84 3°带经典级数（带号、固定带号、四参数、高程改正）；其他基准、6°带、中央子午线、投影面和七参数需要带 PROJ 的版本。",
                            "This build has no PROJ, so only the classical series on WGS 84 in 3° zones is offered "
                            "(prefix, fixed zone, four parameters, height offset); other datums, 6° zones, a central "
                            "meridian, a projection surface and seven parameters need a build with PROJ."}));
}

std::string systemNotBuilt(const CrsError& error)
{
    switch (error.kind) {
    case CrsError::Kind::noTransformation:
        return fill({"这个基准没有可靠的从 WGS 84 出发的转换，所以没有转换。\n\n请在“坐标系统”中给出本地区的四参数或七参数（“从公共点求解…”可由公共点求出）。\n\n（{0}）",
                     "The datum has no dependable transformation from WGS 84, so nothing was converted.\n\nGive the "
                     "area's four or seven parameters in “coordinate system” (“solve from common points…” finds "
                     "them).\n\n({0})"},
                    {error.message});
    case CrsError::Kind::unavailable:
        return std::string(say({"本程序没有带 PROJ，不能用这个坐标系统，所以没有转换。请在“坐标系统”中选 WGS 84 3°带（可加固定带号、四参数）。",
                                "This build has no PROJ and cannot use this coordinate system, so nothing was "
                                "converted. Choose WGS 84 in 3° zones in “coordinate system” (with a fixed zone or "
                                "four parameters if need be)."}));
    case CrsError::Kind::definition:
    case CrsError::Kind::usage:
        break;
    }
    return fill({"这个坐标系统不能使用，所以没有转换。\n\n原因：{0}\n\n请在“坐标系统”中改正。",
                 "The coordinate system cannot be used, so nothing was converted.\n\nReason: {0}\n\nCorrect it in "
                 "“coordinate system”."},
                {error.message});
}

std::string rowNotConverted(const ConversionFailure& failure)
{
    return fill({"第 {0} 行（纬度 {1}，经度 {2}）在这个坐标系统中无法转换，所以没有转换。\n\n原因：{3}",
                 "Row {0} (latitude {1}, longitude {2}) cannot be converted in this coordinate system, so nothing "
                 "was converted.\n\nReason: {3}"},
                {wholeNumberText(failure.row), failure.latitude, failure.longitude, failure.reason});
}

std::string zonesText(int lowest, int highest)
{
    if (lowest == highest)
        return fill({"第{0}带", "zone {0}"}, {wholeNumberText(lowest)});
    return fill({"第{0}至{1}带", "zones {0} to {1}"}, {wholeNumberText(lowest), wholeNumberText(highest)});
}

std::string convertedInSystem(std::string_view label, std::string_view zones, int rows)
{
    if (zones.empty())
        return fill({"已按 {0} 转换 {1} 个点", "converted {1} points in {0}"}, {label, std::to_string(rows)});
    return fill({"已按 {0}（{1}）转换 {2} 个点", "converted {2} points in {0} ({1})"},
                {label, zones, std::to_string(rows)});
}

std::string gisNotAvailable()
{
    return std::string(say({"本程序没有带 GDAL，不能写 GIS 文件。请用 CASS 或 MapGIS 点文件。",
                            "This build has no GDAL and cannot write GIS files; write the CASS or MapGIS point "
                            "file."}));
}

std::string gisFormatReason()
{
    return std::string(say({"文件名须以 .gpkg、.shp、.geojson、.kml、.dxf 或 .csv 结尾（由它决定格式）",
                            "the name must end in .gpkg, .shp, .geojson, .kml, .dxf or .csv, which chooses the "
                            "format"}));
}

std::string gisNotWritten(std::string_view fileName, std::string_view reason)
{
    return fileFailure(say({"GIS 文件没有写入。", "The GIS file could not be written."}), fileName, reason,
                       fill(kWriteAdvice, {say({"再输出", "export again"})}));
}

std::string gisZonesDiffer(int first, int second)
{
    return fill({"这些点位于第 {0} 带和第 {1} 带，而一个 GIS 文件只有一个坐标系，所以没有写出。请在“坐标系统”中选“固定带号”。",
                 "The points lie in zones {0} and {1}, and a GIS file holds one coordinate system, so nothing was "
                 "written. Choose a fixed zone in “coordinate system”."},
                {wholeNumberText(std::min(first, second)), wholeNumberText(std::max(first, second))});
}

std::string gisWritten(std::string_view fileName, int points)
{
    return fill({"已写出 GIS 文件 {0}，{1} 个点", "wrote the GIS file {0}, {1} points"}, {fileName, std::to_string(points)});
}

std::string commonPointsNotRead(std::string_view fileName, std::string_view reason)
{
    return fileFailure(say({"公共点文件无法读取。", "The common-point file could not be read."}), fileName, reason,
                       std::string(say({"请检查文件名和访问权限。", "Check the file name and its permissions."})));
}

std::string commonPointsNotParsed(std::string_view fileName, const CommonPointsError& error)
{
    return fill({"公共点文件 {0} 的第 {1} 行无法读取。\n\n每行一个点：点名, 纬度, 经度, 纵坐标X, 横坐标Y（或 点名, 纬度, 经度, 高程, X, Y, 高程），逗号或空格分开，# 开头的行跳过。\n\n（{2}）",
                 "Line {1} of the common-point file {0} does not read.\n\nOne point a line: name, latitude, "
                 "longitude, northing X, easting Y (or name, latitude, longitude, height, X, Y, height), separated "
                 "by commas or blanks; lines beginning with # are skipped.\n\n({2})"},
                {fileName, wholeNumberText(error.line), error.message});
}

std::string fitFailed(std::string_view reason)
{
    return fill({"无法求解参数。\n\n原因：{0}", "The parameters cannot be fitted.\n\nReason: {0}"}, {reason});
}

std::string sevenFitNeedsProj()
{
    return std::string(say({"本程序没有带 PROJ，不能求七参数；可以求四参数。",
                            "This build has no PROJ and cannot fit seven parameters; four parameters it can."}));
}

Question adoptUndeterminedSevenQuestion()
{
    Question asked{std::string(say({"这些公共点不能确定七参数（见上面的警告），求出的参数不是真正的基准差。仍然采用吗？",
                                    "These common points do not determine seven parameters (see the warning above): "
                                    "what was fitted is no datum difference. Adopt them all the same?"})),
                   {},
                   1,
                   1};
    asked.buttons.emplace_back(say({"仍然采用", "Adopt"}));
    asked.buttons.emplace_back(say({"取消", "Cancel"}));
    return asked;
}

std::string nothingToAdopt()
{
    return std::string(say({"还没有求出参数：请先“读取公共点…”。", "No parameters yet: “read common points…” first."}));
}

namespace {

std::string metres3(double value)
{
    const double r = std::round(value * 1000) / 1000;
    return planeText(r == 0 ? 0.0 : r);
}

std::string rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale;
    if (r == 0)
        r = 0;
    return realText(r);
}

std::string padded(std::string text, std::size_t to, bool right)
{
    // Chinese letters take two columns in a fixed-pitch face, and three bytes.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80)
            ++columns;
        else if (byte >= 0xE0)
            columns += 2;
    }
    const std::string pad(columns < to ? to - columns : 0, ' ');
    return right ? pad + text : text + pad;
}

// Chinese warnings for what the common points say about the fit, after
// geodesy/TransformFit.h's rules.
std::vector<std::string> chineseFitWarnings(const ParameterFit& fit, const std::vector<CommonPoint>& points)
{
    std::vector<std::string> warnings;
    const FitCheck& check = fit.check;
    if (fit.kind == FitKind::seven && !fit.geometryProblem.empty()) {
        if (check.extentMetres < kSevenParameterAreaMetres)
            warnings.push_back("公共点彼此相距都在 " + wholeNumberText(std::llround(check.extentMetres))
                               + " 米以内（不到 1000 米）：这么小的范围内旋转和平移互相替代，求出的七参数不是真正的基准差，请改求四参数，或在更大范围加公共点。");
        else
            warnings.push_back("公共点几乎在一条直线上（横向分布 " + metres3(check.narrowestSpreadMetres)
                               + " 米），绕这条线的旋转无法确定：请在线外加公共点。");
    }
    if (fit.kind == FitKind::four && check.extentMetres < kFourParameterClusterMetres && check.widestSpreadMetres > 0) {
        const double sumR2 = 2 * check.widestSpreadMetres * check.widestSpreadMetres * static_cast<double>(points.size());
        warnings.push_back("公共点彼此相距都在 " + wholeNumberText(std::llround(check.extentMetres))
                           + " 米以内（不到 200 米）：公共点 1 厘米的误差就会使 1 公里外的点移动约 "
                           + metres3(1000 * 0.01 / std::sqrt(sumR2)) + " 米，请选分布在整个测区周围的公共点。");
    } else if (fit.kind == FitKind::four && nearlyCollinear(check)) {
        warnings.push_back("公共点几乎在一条直线上：垂直于这条线的方向没有检核，请在线外加一个公共点。");
    }
    for (std::size_t i = 0; i < check.outlier.size() && i < points.size(); ++i)
        if (check.outlier[i])
            warnings.push_back("公共点 " + points[i].name + " 离其余点求出的位置 "
                               + metres3(std::hypot(check.leftOut[i]->northing, check.leftOut[i]->easting))
                               + " 米，超过 3 倍中误差（" + metres3(*check.leftOutLimit[i])
                               + " 米）和 1 厘米：请检查它的坐标，或不用这个点。");
    if (fit.kind == FitKind::four && (std::fabs(fit.four.scalePpm) > 1000 || std::fabs(fit.four.angleSeconds) > 3600))
        warnings.push_back("求出的旋转为 " + numberText(std::round(fit.four.angleSeconds * 10) / 10) + " 秒、尺度为 "
                           + numberText(std::round(fit.four.scalePpm * 10) / 10)
                           + " ppm，远大于两个基准的差别：请检查纵横坐标是否对调，带号、带宽和中央子午线是否与本地坐标一致。");
    return warnings;
}

}  // namespace

std::string fitReport(const ParameterFit& fit, const std::vector<CommonPoint>& points)
{
    const bool english = language == Language::English;
    std::string text;
    if (fit.kind == FitKind::four) {
        const FourParameters& p = fit.four;
        text += fill({"四参数：dX {0} 米，dY {1} 米，旋转 {2}″，尺度 {3} ppm\n",
                      "four parameters: dX {0} m, dY {1} m, rotation {2}\", scale {3} ppm\n"},
                     {rounded(p.dX, 4), rounded(p.dY, 4), rounded(p.angleSeconds, 6), rounded(p.scalePpm, 6)});
        text += fill({"尺度 K {0}\n", "scale K {0}\n"}, {rounded(1 + p.scalePpm * 1e-6, 8)});
    } else {
        const SevenParameters& p = fit.seven;
        text += fill({"七参数：tx {0} 米，ty {1} 米，tz {2} 米，rx {3}″，ry {4}″，rz {5}″，尺度 {6} ppm（{7}）\n",
                      "seven parameters: tx {0} m, ty {1} m, tz {2} m, rx {3}\", ry {4}\", rz {5}\", scale {6} ppm "
                      "({7})\n"},
                     {rounded(p.tx, 4), rounded(p.ty, 4), rounded(p.tz, 4), rounded(p.rx, 6), rounded(p.ry, 6),
                      rounded(p.rz, 6), rounded(p.scalePpm, 6),
                      p.convention == RotationConvention::positionVector ? say({"位置矢量", "position vector"})
                                                                         : say({"坐标框架", "coordinate frame"})});
    }
    text += "\n";
    std::size_t width = 6;
    for (const CommonPoint& point : points)
        width = std::max(width, point.name.size());
    text += padded(std::string(say({"点名", "point"})), width, false) + "  "
        + padded(std::string(say({"纵向残差", "north"})), 10, true) + "  "
        + padded(std::string(say({"横向残差", "east"})), 10, true) + "  "
        + padded(std::string(say({"剔除检验", "left out"})), 10, true) + "\n";
    for (std::size_t i = 0; i < fit.residuals.size(); ++i) {
        const CommonPointResidual& r = fit.residuals[i];
        text += padded(r.name, width, false) + "  " + padded(metres3(r.north), 10, true) + "  "
            + padded(metres3(r.east), 10, true);
        if (i < fit.check.leftOut.size() && fit.check.leftOut[i])
            text += "  " + padded(metres3(std::hypot(fit.check.leftOut[i]->northing, fit.check.leftOut[i]->easting)),
                                  10, true)
                + (fit.check.outlier[i] ? " *" : "");
        text += "\n";
    }
    text += "\n";
    if (!fit.check.sigma0)
        text += fill({"{0} 个点恰好确定参数：残差按构造为 0，没有任何检核；请再加一个公共点。\n",
                      "{0} points determine the parameters exactly: their residuals are 0 by construction and nothing "
                      "checks the fit; give one more common point.\n"},
                     {std::to_string(points.size())});
    else
        text += fill({"中误差 RMS {0} 米（{1} 个点）；单位权中误差 σ₀ {2} 米（多余观测 {3}）\n",
                      "RMS {0} m over {1} points; sigma0 {2} m ({3} redundant observations)\n"},
                     {metres3(fit.rms), std::to_string(points.size()), metres3(*fit.check.sigma0),
                      std::to_string(fit.check.redundancy)});
    const std::vector<std::string> warnings = english ? fit.warnings : chineseFitWarnings(fit, points);
    if (!warnings.empty()) {
        text += "\n";
        for (const std::string& warning : warnings)
            text += std::string(say({"警告：", "warning: "})) + warning + "\n";
    }
    return text;
}

}  // namespace vormelin::messages
