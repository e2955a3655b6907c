// Every text vormelin-earth shows, in one table: menus, the framing bar, the
// status line, the picture's notes and the messages. Each is written here
// once in both languages; the viewer speaks Chinese in every locale but an
// English one (base/Languages.h, the desktop program's rule), chosen
// once at start-up. Qt's own texts (the buttons of a message box, the file
// dialog) follow through Qt's translations.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "earth/dem/TerrainSource.h"
#include "earth/dem/ViewGeometry.h"

namespace vormelin::earth::texts {

enum class Language { chinese, english };

// The language of every text from now on; Chinese until set.
void useLanguage(Language language) noexcept;
Language currentLanguage() noexcept;
Language languageOfLocale(std::string_view localeName) noexcept;

// One text in both languages; Qt's form fills %1, %2, … with QString::arg,
// the toolkit-free code (ViewerPresentation.h, which both forms show) {0},
// {1}, … with fill().
struct Text {
    std::string_view chinese;
    std::string_view english;
};
std::string_view say(const Text& text) noexcept;
std::string fill(const Text& text, std::initializer_list<std::string_view> values);

// Menus.
inline constexpr Text kFileMenu{"文件(&F)", "&File"};
inline constexpr Text kOpenDem{"打开 DEM(&O)…", "&Open DEM…"};
inline constexpr Text kOpenDemLocation{"打开 DEM 位置(&L)…", "Open DEM &location…"};
inline constexpr Text kOpenWorld{"打开全球地形(&W)", "Open &world terrain"};
inline constexpr Text kOpenBoundary{"打开边界(&B)…", "Open &boundary…"};
inline constexpr Text kQuit{"退出(&Q)", "&Quit"};
inline constexpr Text kViewMenu{"视图(&V)", "&View"};
inline constexpr Text kWholeDem{"整个 DEM(&W)", "&Whole DEM"};
inline constexpr Text kGoToMenu{"转到(&G)…", "&Go to…"};
inline constexpr Text kScaleBar{"比例尺(&S)", "&Scale bar"};
inline constexpr Text kLegend{"高程图例(&L)", "Elevation &legend"};
inline constexpr Text kSampledPoints{"采集点(&P)", "Sampled &points"};
inline constexpr Text kGraticule{"经纬网(&R)", "G&raticule"};
inline constexpr Text kHelpMenu{"帮助(&H)", "&Help"};
inline constexpr Text kAboutMenu{"关于 vormelin-earth(&A)", "&About vormelin-earth"};

// The framing bar.
inline constexpr Text kFramingBar{"取景", "Framing"};
inline constexpr Text kGoToCentre{" 转到中心 ", " Go to centre "};
inline constexpr Text kCentreTip{"中心的纬度和经度（度），如 31.05,114.2、31.05 114.2 或 49°36′36″N 6°7′48″E",
                                 "Latitude and longitude of the centre, in degrees: 31.05,114.2, 31.05 114.2 or "
                                 "49°36′36″N 6°7′48″E"};
inline constexpr Text kWidthLabel{" 宽度 ", " width "};
inline constexpr Text kMetresPlaceholder{"米", "metres"};
inline constexpr Text kMetresUnit{" 米 ", " m "};
inline constexpr Text kGo{"转到", "Go"};
inline constexpr Text kNoGrid{"无格网", "No grid"};

// The status line and the window.
inline constexpr Text kCentreStatus{"中心 {0}° {1} {2}° {3}", "centre {0}° {1} {2}° {3}"};
inline constexpr Text kWidthStatus{"宽度 {0} 米", "width {0} m"};
inline constexpr Text kWindowTitle{"{0} — vormelin-earth", "{0} — vormelin-earth"};
inline constexpr Text kCreditTip{"地形数据的版权声明，数据许可要求显示", "The credit the terrain data's licence asks for"};
inline constexpr Text kNoTerrainOpenAtCursor{"未打开地形", "no terrain open"};
inline constexpr Text kNoTerrainAtCursor{"无地形", "no terrain"};
inline constexpr Text kPlaneAtCursor{"3° 带 {0}：X {1} Y {2}", "3° zone {0}: X {1} Y {2}"};
inline constexpr Text kSeaLegend{"0 m，海", "0 m, sea"};
inline constexpr Text kHeightsStatus{"高程：%1", "heights: %1"};
inline constexpr Text kHeightsUnknown{"未知（地形未说明其高程基准）", "unknown (the terrain does not say)"};
inline constexpr Text kHeightsTip{"地形高程所依据的高程系统（垂直基准）",
                                  "The height system (vertical datum) of the terrain's heights"};
inline constexpr Text kFallbackNote{"%1 没有 %2 的瓦片：那里的地形读自 %3",
                                    "%1 has no tiles for %2: there the terrain is read from %3"};
inline constexpr Text kMoreCells{" 等共 %1 个格子", " and %1 more"};

// The grid preview's note.
inline constexpr Text kGridSpacing{"格网 {0}：节点间距 {1}", "Grid {0}: nodes {1} apart"};
inline constexpr Text kGridFinerThanPixels{"，小于地形的 {0} 像元：格网采集的是像元之间的插值",
                                           ", closer than the terrain's {0} pixels: the grid samples values "
                                           "interpolated between them"};
inline constexpr Text kGridNotChecked{"；无法检查节点：{0}", "; the nodes could not be checked: {0}"};
inline constexpr Text kGridAllTerrain{"；每个节点都有地形", "; every node has terrain"};
inline constexpr Text kGridMissing{"；{1} 个节点中有 {0} 个没有地形（标 ×）：采集会在那里停止",
                                   "; {0} of {1} nodes have no terrain (marked ×): a run would stop there"};
inline constexpr Text kGridChecking{"；正在检查节点的地形…", "; checking the nodes for terrain…"};

// The picture's notes.
inline constexpr Text kOpeningNote{"正在打开地形…", "Opening the terrain…"};
inline constexpr Text kNothingOpen{"未打开地形：请从“文件”菜单打开 DEM 或全球地形。",
                                   "No terrain is open: open a DEM or the world terrain from the File menu."};
inline constexpr Text kReadingNote{"正在读取地形…", "Reading the terrain…"};
// What the view says of itself to screen readers once its terrain is drawn.
inline constexpr Text kPictureDrawn{"已以全分辨率绘出地形", "the terrain is drawn at full resolution"};

// Dialogs.
inline constexpr Text kOpenDemTitle{"打开 DEM", "Open DEM"};
inline constexpr Text kDemFilter{"高程栅格 (*.tif *.tiff *.hgt *.asc *.vrt *.dem *.img *.bil *.nc);;所有文件 (*)",
                                 "Elevation rasters (*.tif *.tiff *.hgt *.asc *.vrt *.dem *.img *.bil *.nc);;All "
                                 "files (*)"};
inline constexpr Text kOpenLocationTitle{"打开 DEM 位置", "Open DEM location"};
inline constexpr Text kOpenLocationPrompt{"GDAL 能打开的任何路径，如 /vsicurl/https://…/dem.tif：",
                                          "Any path GDAL opens, such as /vsicurl/https://…/dem.tif:"};
// The buttons of the Win32 form's own prompt (Qt's come with Qt's translations).
inline constexpr Text kOkButton{"确定", "OK"};
inline constexpr Text kCancelButton{"取消", "Cancel"};
inline constexpr Text kCannotOpenDem{"无法打开 DEM", "Cannot open the DEM"};
inline constexpr Text kOpenBoundaryTitle{"打开边界", "Open boundary"};
inline constexpr Text kBoundaryFilter{"边界 (*.kml *.kmz *.shp *.geojson *.json *.gpkg *.dxf);;所有文件 (*)",
                                      "Boundaries (*.kml *.kmz *.shp *.geojson *.json *.gpkg *.dxf);;All files (*)"};
inline constexpr Text kCannotOpenBoundary{"无法打开边界", "Cannot open the boundary"};
inline constexpr Text kBoundaryArea{"边界 %1：面积 %2 平方米（%3 亩）", "boundary %1: area %2 m² (%3 ha)"};
inline constexpr Text kCannotOpenWorld{"无法打开全球地形", "Cannot open the world terrain"};
inline constexpr Text kAboutTitle{"关于 vormelin-earth", "About vormelin-earth"};
inline constexpr Text kAboutText{"<p><b>vormelin-earth</b> %1</p><p>以晕渲图显示地形，并在会话总线上"
                                 "（org.vormelin.Earth1）回答当前视图的地形查询。</p>",
                                 "<p><b>vormelin-earth</b> %1</p><p>Shows terrain as shaded relief and answers "
                                 "terrain queries for the view on the session bus (org.vormelin.Earth1).</p>"};
// The About box of the Win32 form, in plain text.
inline constexpr Text kAboutPlain{"vormelin-earth {0}\n\n以晕渲图显示地形，并作为 COM 服务器（Vormelin.Earth）回答当前视图的地形查询。",
                                  "vormelin-earth {0}\n\nShows terrain as shaded relief and answers terrain queries "
                                  "for the view as a COM server (Vormelin.Earth)."};
inline constexpr Text kAboutPlainTerrain{"\n\n地形：{0}", "\n\nTerrain: {0}"};
inline constexpr Text kAboutPlainWorld{"\n\n全球地形：Copernicus DEM（GLO-30），{0}",
                                       "\n\nWorld terrain: Copernicus DEM (GLO-30), {0}"};
inline constexpr Text kAboutTerrain{"<p>地形：%1</p>", "<p>Terrain: %1</p>"};
inline constexpr Text kAboutHeights{"<p>高程：%1</p>", "<p>Heights: %1</p>"};
inline constexpr Text kAboutWorld{"<p>全球地形：Copernicus DEM（GLO-30），%1</p>",
                                  "<p>World terrain: Copernicus DEM (GLO-30), %1</p>"};

// The go-to bar's centre or width, as typed, is not what it takes.
std::string centreNotUnderstood(std::string_view typed);
std::string widthNotUnderstood(std::string_view typed);
// A view that cannot be shown, worded by its kind.
std::string unusableView(const dem::ViewError& error);

// Why parts of a picture are missing: the first part's tile and reason,
// worded by its kind, and how many more there are.
std::string unreadParts(const std::vector<dem::UnreadPart>& parts);

// Messages of the program on its standard error.
inline constexpr Text kScreenshotNotDrawn{
    "{0} 秒内未能以全分辨率绘出视图的地形（{1}），未保存截图 {2}：请检查地形来源，或放宽 --screenshot-timeout",
    "the view's terrain was not drawn at full resolution within {0} s ({1}), so the picture {2} was not saved: "
    "check the terrain's source, or allow longer with --screenshot-timeout"};
inline constexpr Text kScreenshotNothingOpen{"没有打开地形（{0}），未保存截图 {1}",
                                             "no terrain is open ({0}), so the picture {1} was not saved"};
inline constexpr Text kScreenshotNotWritten{"无法写入截图 {0}：请检查该文件夹是否存在并可写",
                                            "cannot write the picture {0}: check that its folder exists and is "
                                            "writable"};
inline constexpr Text kStillOpening{"仍在打开地形", "the terrain is still opening"};
inline constexpr Text kStillReading{"仍在读取地形", "the terrain is still being read"};

}  // namespace vormelin::earth::texts
