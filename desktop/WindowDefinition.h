// WindowDefinition: the fixed description every window instance is built
// from at each load: title, position, outer size and the controls, each at
// its own pixel rectangle in the client area, with its caption, font and
// colour. Plain data: the Qt form (app/) and the Win32 form (app/win32/)
// build their windows from the same definitions, and nothing is laid out by
// a toolkit's layout manager; a control is exactly where its definition puts
// it.
//
// Each window also has a typed view of its definition that names every
// control by its role (kMainWindow.save is "保存", 按钮2), so that a form
// keeps a typed member per control instead of looking controls up by name.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace vormelin {

// The controls of the original windows, and those of the windows beyond them
// (坐标系统, 公共点求解): a check box, a drop-down list whose caption holds its
// entries separated by '|', a one-line text field, a plain label, and a
// read-only text of many lines in a fixed-pitch face, with scroll bars.
enum class ControlKind {
    PushButton,
    RadioButton,
    TextBox,
    ProgressBar,
    TransparentLabel,
    ReportList,
    CheckBox,
    ComboBox,
    LineEdit,
    Label,
    ResultText,
};

// The faces the definitions ask for. "宋体" and "新宋体" are Windows faces;
// elsewhere the nearest installed Song and fixed-pitch Chinese faces stand in
// at the same pixel sizes. All of them are of normal weight and the GB2312
// character set.
enum class FontRole {
    Default,      // the toolkit's default face and size
    Default16,    // the default face at 16 px
    Song16,       // "宋体", 16 px
    Song12,       // "宋体", 12 px
    FixedSong14,  // "新宋体", fixed pitch, 14 px
};

struct FontFace {
    const char* face;  // UTF-8; nullptr for the toolkit's default face
    int pixelHeight;   // character height; 0 for the toolkit's default size
    bool fixedPitch;
};

// "宋体" at 16 px, and so on; the Win32 form passes these to CreateFontW as
// they stand (height −pixelHeight, weight 400, character set 134).
FontFace fontFace(FontRole role) noexcept;
inline constexpr int kFontWeightNormal = 400;
inline constexpr int kGb2312CharacterSet = 134;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ControlDefinition {
    ControlKind kind;
    const char* name;     // the control's name, UTF-8
    int left;
    int top;
    int width;
    int height;
    const char* caption;  // UTF-8; the text of a text box
    FontRole font = FontRole::Default;
    bool coloured = false;
    Rgb colour{};
};

// A report list's column: header, width in pixels and the list-view column
// format (left 0, right 1).
enum class ColumnAlignment { Left = 0, Right = 1 };

struct ColumnSpec {
    const char* header;  // UTF-8
    int width;
    ColumnAlignment alignment;
};

// The non-visual open/save dialog a window owns.
struct FileDialogDefinition {
    const char* name;             // 通用对话框1
    const char* defaultFileName;  // UTF-8
    const char* filter;           // "description|pattern", UTF-8
};

struct WindowDefinition {
    const char* name;   // the window's name
    const char* title;  // UTF-8
    int left;
    int top;
    int outerWidth;     // including frame and title bar
    int outerHeight;
    std::span<const ControlDefinition> controls;
};

// The frame that the outer sizes were drawn for: a fixed dialog frame of
// 3 px on each side and a 26 px title bar.
inline constexpr int kFrameBorder = 3;
inline constexpr int kTitleBarHeight = 26;

struct ClientSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// The client size of a window: the outer size less the frame, grown where
// a control would otherwise stick out (labels excepted: they are meant to
// be clipped), with a 2 px margin past the furthest control.
ClientSize clientSize(const WindowDefinition& definition) noexcept;

// The position of control in definition.controls, which must hold it.
std::size_t controlIndex(const WindowDefinition& definition, const ControlDefinition& control) noexcept;

struct MainWindowDefinition {
    const WindowDefinition& window;
    const ControlDefinition& list;     // 超级列表框1, CollectionTable
    const ControlDefinition& collect;  // 按钮1 "采集"
    const ControlDefinition& save;     // 按钮2 "保存"
    const ControlDefinition& open;     // 按钮6 "打开"
    const ControlDefinition& output;   // 按钮5 "输出"
    const ControlDefinition& quit;     // 按钮3 "退出"
    const ControlDefinition& about;    // 按钮4 "关于"
    std::span<const ColumnSpec> columns;
    FileDialogDefinition fileDialog;
};

struct CollectionWindowDefinition {
    const WindowDefinition& window;
    const ControlDefinition& notes;  // 编辑框1
    // 单选框1 to 单选框4, in the order of kDensityChoices (which is also
    // the order of their names, not the order they are laid out in).
    std::array<const ControlDefinition*, 4> densityRadios;
    const ControlDefinition& cancel;    // 按钮1 "取消"
    const ControlDefinition& start;     // 按钮2 "开始"
    const ControlDefinition& progress;  // 进度条1, 0 to 100
};

struct ConversionWindowDefinition {
    const WindowDefinition& window;
    const ControlDefinition& list;     // 超级列表框1, PlaneTable
    const ControlDefinition& convert;  // 按钮1 "转  换"
    const ControlDefinition& cass;     // 按钮2 "CASS格式"
    const ControlDefinition& mapGis;   // 按钮3 "MapGIS格式"
    const ControlDefinition& cancel;   // 按钮4 "取  消"
    std::span<const ColumnSpec> columns;
    FileDialogDefinition fileDialog;
    const char* mapGisFileName;  // what "MapGIS格式" proposes every time
};

// An entry of a window's menu: the conversion window's system menu (Win32)
// and the context menu of its list (both forms). id is the entry's command,
// a multiple of 16 below 0xF000, as a system menu's commands are.
struct MenuEntry {
    int id;
    const char* caption;  // UTF-8
};

enum class ConversionCommand { coordinateSystem = 0x100, gisFile = 0x110 };

// 坐标系统: the target system of the conversion window, what vormelin-cli's
// SYSTEM options, --height-offset and --keep-numbers choose. Radio buttons
// that follow each other in a definition are one group: the zone width, the
// zone.
struct SystemWindowDefinition {
    const WindowDefinition& window;
    const ControlDefinition& datum;  // WGS 84, CGCS2000, 西安80, 北京54 (the order of Datum)
    std::array<const ControlDefinition*, 2> zoneWidth;  // 3°, 6°
    std::array<const ControlDefinition*, 3> zoneMode;   // each point its own, a fixed zone, a central meridian
    const ControlDefinition& zone;
    const ControlDefinition& centralMeridian;
    const ControlDefinition& zonePrefix;
    const ControlDefinition& projectionHeight;
    const ControlDefinition& projectionLatitude;
    const ControlDefinition& four;
    const ControlDefinition& seven;
    const ControlDefinition& convention;  // position vector, coordinate frame
    const ControlDefinition& definition;  // any system PROJ reads
    const ControlDefinition& heightOffset;
    const ControlDefinition& keepNumbers;
    const ControlDefinition& note;  // what this build offers, and why not more
    const ControlDefinition& fit;   // "从公共点求解…"
    const ControlDefinition& defaults;
    const ControlDefinition& ok;
    const ControlDefinition& cancel;
    // The controls that need PROJ: a build without it disables them.
    std::array<const ControlDefinition*, 10> beyondSeries;
};

// 公共点求解: fits four or seven parameters to a common-point file and shows
// the fit; "采用" takes the parameters into the 坐标系统 window.
struct FitWindowDefinition {
    const WindowDefinition& window;
    std::array<const ControlDefinition*, 2> kind;  // four, seven
    const ControlDefinition& read;                 // "读取公共点…"
    const ControlDefinition& result;
    const ControlDefinition& adopt;  // "采用"
    const ControlDefinition& cancel;
    FileDialogDefinition fileDialog;
};

struct AboutWindowDefinition {
    const WindowDefinition& window;
    std::array<const ControlDefinition*, 4> labels;  // 透明标签1 to 透明标签4
    const ControlDefinition& close;                  // 按钮2 "关闭"
};

extern const WindowDefinition kMainWindowDefinition;
extern const WindowDefinition kCollectionWindowDefinition;
extern const WindowDefinition kConversionWindowDefinition;
extern const WindowDefinition kAboutWindowDefinition;
extern const WindowDefinition kSystemWindowDefinition;
extern const WindowDefinition kFitWindowDefinition;

extern const MainWindowDefinition kMainWindow;
extern const CollectionWindowDefinition kCollectionWindow;
extern const ConversionWindowDefinition kConversionWindow;
extern const AboutWindowDefinition kAboutWindow;
extern const SystemWindowDefinition kSystemWindow;
extern const FitWindowDefinition kFitWindow;

// The conversion window's menu: 坐标系统…, GIS 文件….
extern const std::array<MenuEntry, 2> kConversionMenu;
// The GIS file dialog of the conversion window.
extern const FileDialogDefinition kGisFileDialog;

// The progress bar's range.
inline constexpr int kProgressMinimum = 0;
inline constexpr int kProgressMaximum = 100;

}  // namespace vormelin
