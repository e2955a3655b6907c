#include "earth/viewer/ViewerText.h"

#include <iterator>

#include "base/Languages.h"
#include "table/CellText.h"

namespace vormelin::earth::texts {
namespace {

Language language = Language::chinese;

}  // namespace

void useLanguage(Language chosen) noexcept
{
    language = chosen;
}

Language currentLanguage() noexcept
{
    return language;
}

Language languageOfLocale(std::string_view localeName) noexcept
{
    return localeSpeaksEnglish(localeName) ? Language::english : Language::chinese;
}

std::string_view say(const Text& text) noexcept
{
    return language == Language::english ? text.english : text.chinese;
}

std::string fill(const Text& text, std::initializer_list<std::string_view> values)
{
    return fillPlaces(say(text), values);
}

std::string centreNotUnderstood(std::string_view typed)
{
    return fill({"中心应为以度表示的纬度和经度，如 31.05,114.2、31.05 114.2 或 49°36′36″N 6°7′48″E，而不是“{0}”。",
                 "The centre takes latitude and longitude in degrees, such as 31.05,114.2, 31.05 114.2 or "
                 "49°36′36″N 6°7′48″E, not \"{0}\"."},
                {typed});
}

std::string widthNotUnderstood(std::string_view typed)
{
    return fill({"宽度应为视图从西到东的米数，如 5000，而不是“{0}”。",
                 "The width takes the metres across the view, such as 5000, not \"{0}\"."},
                {typed});
}

std::string unusableView(const dem::ViewError& error)
{
    if (language == Language::english)
        return error.message;
    switch (error.kind) {
    case dem::ViewError::Kind::notFinite: return "视图的中心和宽度必须是有限的数。";
    case dem::ViewError::Kind::nearPole: return "视图中心离极点太近：中心纬度须在 -85° 到 85° 之间。";
    case dem::ViewError::Kind::longitude: return "视图中心的经度须在 -360° 到 360° 之间。";
    case dem::ViewError::Kind::width: return "视图宽度须在 1 到 10000000 米之间。";
    case dem::ViewError::Kind::pastPole: return "视图越过了极点：请缩小宽度，或把中心移离极点。";
    }
    return error.message;
}

std::string unreadParts(const std::vector<dem::UnreadPart>& parts)
{
    if (parts.empty())
        return {};
    // By UnreadPart::Kind, in its order.
    static constexpr Text kByKind[] = {
        {"服务器上没有地形瓦片 {0}（数据源的瓦片列表里有它）：数据源不完整，请在别处采集，或换用其他数据源或 DEM",
         "the world terrain tile {0} is missing on the server, though the source's tile list names it: the source "
         "is incomplete; sample elsewhere, or use another source or a DEM"},
        {"服务器拒绝提供地形瓦片 {0}：请检查数据源的地址（--world）或代理设置",
         "the server refused the world terrain tile {0}: check the source's address (--world) or the proxy "
         "settings"},
        {"网络不通，无法获取地形瓦片 {0}：请检查网络连接（看过的地方无需网络）",
         "the world terrain tile {0} could not be fetched over the network: check the network connection (places "
         "already seen work without it)"},
        {"获取地形瓦片 {0} 超时：服务器或网络太慢，请稍后再试",
         "fetching the world terrain tile {0} timed out: the server or the network is too slow; try again later"},
        {"服务器无法正常提供地形瓦片 {0}：请稍后再试",
         "the server is failing to serve the world terrain tile {0}: try again later"},
        {"无法读取地形瓦片 {0}", "cannot read the world terrain tile {0}"},
    };
    static_assert(std::size(kByKind) == static_cast<std::size_t>(dem::UnreadPart::Kind::other) + 1);
    const dem::UnreadPart& first = parts.front();
    std::string said = fill(kByKind[static_cast<std::size_t>(first.kind)], {first.name});
    said += fill({"（{0}）", " ({0})"}, {first.message});
    if (parts.size() > 1)
        said += fill({"；另有 {0} 个瓦片也未能读取", "; {0} more could not be read either"},
                     {wholeNumberText(static_cast<std::int64_t>(parts.size() - 1))});
    return said;
}

}  // namespace vormelin::earth::texts
