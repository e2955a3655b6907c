// WindowDefinition: the fixed description every window instance is built
// from at each load: title, position, outer size and the controls, each at
// its own pixel rectangle in the client area. Nothing is laid out by Qt's
// layout managers; a control is exactly where its definition puts it.
#pragma once

#include <span>

#include <QFont>
#include <QSize>

class QWidget;

namespace vormelin {

enum class ControlKind { PushButton, RadioButton, TextBox, ProgressBar, TransparentLabel, ReportList };

// The faces the definitions ask for. "宋体" and "新宋体" are Windows faces;
// elsewhere the nearest installed Song and fixed-pitch Chinese faces stand in
// at the same pixel sizes.
enum class FontRole {
    Default,        // the toolkit's default face and size
    Default16,      // the default face at 16 px
    Song16,         // "宋体", 16 px
    Song12,         // "宋体", 12 px
    FixedSong14,    // "新宋体", fixed pitch, 14 px
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

struct ControlDefinition {
    ControlKind kind;
    const char* name;     // the control's object name, UTF-8
    int left;
    int top;
    int width;
    int height;
    const char* caption;  // UTF-8; the text of a text box
    FontRole font = FontRole::Default;
    bool coloured = false;
    Rgb colour{};
};

struct WindowDefinition {
    const char* name;   // object name of the window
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

// The client size of a window: the outer size less the frame, grown where
// a control would otherwise stick out (labels excepted: they are meant to
// be clipped), with a 2 px margin past the furthest control.
QSize clientSize(const WindowDefinition& definition);

QFont definitionFont(FontRole role);

// Titles the window, fixes its size, places it and creates every control as
// a child of window, named after its definition.
void buildWindow(QWidget& window, const WindowDefinition& definition);

// Switches the themed look on. Qt widgets are always drawn by the platform
// style, so there is nothing to switch; the windows still call it where the
// program has always done so.
void enableVisualTheme(int on);

extern const WindowDefinition kMainWindowDefinition;
extern const WindowDefinition kCollectionWindowDefinition;
extern const WindowDefinition kConversionWindowDefinition;
extern const WindowDefinition kAboutWindowDefinition;

}  // namespace vormelin
