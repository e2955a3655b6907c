// What the viewer's window shows and how the mouse moves the view, worked
// out without a toolkit, so that the Qt form (TerrainView, EarthWindow) and
// the Win32 form (earth/win32) draw and say the same: where the 4:3 view
// lies in the window, the scale bar, the graticule, the legend, the grid
// preview's note, the status line's texts, the elevation under the cursor,
// and the views a drag, a wheel notch or a framed rectangle lead to. The
// forms only paint these with their toolkit and forward input.
//
// Positions in the window are in its pixels, from its top-left corner;
// positions in the view are normalized (dem::ViewPoint, −1 … +1, y north).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "earth/dem/ViewGeometry.h"
#include "earth/viewer/Relief.h"
#include "sampling/GridDensity.h"

namespace vormelin::earth {

class ViewerState;

// A rectangle in the window's pixels.
struct WindowRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double right() const noexcept { return left + width; }
    double bottom() const noexcept { return top + height; }
    bool empty() const noexcept { return width <= 0 || height <= 0; }
};

struct WindowPoint {
    double x = 0;
    double y = 0;
};

// The 4:3 rectangle the view is drawn in, centred (letterboxed) in a
// window area of width × height pixels, on whole pixels.
WindowRect viewArea(double width, double height) noexcept;
// A normalized view position in the area, and back.
WindowPoint windowPoint(const WindowRect& area, double x, double y) noexcept;
dem::ViewPoint viewPointAt(const WindowRect& area, WindowPoint at) noexcept;

// Lengths as the window shows them: "500 m", "2.5 km".
std::string metresText(double metres);
// A density as the grid preview names it: "21×16".
std::string densityText(GridDensity density);
// Degrees as the go-to bar shows them: to a millionth (about 0.1 m), no
// trailing zeros ("49.75", "-0.5", "0").
std::string degreesText(double degrees);

// The go-to bar's fields for a view: "49.75, 6.1" and "60000".
std::string goToCentreText(const dem::ViewFrame& view);
std::string goToWidthText(const dem::ViewFrame& view);
// The status line's centre ("中心 49.75000° N 6.10000° E") and width.
std::string centreStatus(const dem::ViewFrame& view);
std::string widthStatus(const dem::ViewFrame& view);
// The window's title: the source's file name, or the program's name.
std::string windowTitle(const ViewerState& state);

// The scale bar: a round length no longer than a quarter of the view.
struct ScaleBar {
    double metres = 0;
    double pixels = 0;
    std::string label;  // "500 m", "2 km"
};
ScaleBar scaleBar(const dem::ViewFrame& view, double areaWidth);

// The graticule's step in degrees: a round step of degrees, minutes or
// seconds that draws 3 or more lines of longitude across the view.
double graticuleStep(const dem::ViewFrame& view);
// One line of the graticule: a meridian at window x = at, or a parallel at
// window y = at, and its label (49°36′30″N).
struct GraticuleLine {
    bool meridian = true;
    double at = 0;
    std::string label;
};
std::vector<GraticuleLine> graticuleLines(const dem::ViewFrame& view, const WindowRect& area);

// The elevation legend: its box at the view's top right, and its bands from
// the highest down, one a stop of the fixed ramp.
WindowRect legendBox(const WindowRect& area);
struct LegendBand {
    Rgb colour;
    std::string label;  // "2 km", "0 m, sea", "-200 m"
};
std::vector<LegendBand> legendBands();

// The nodes of a grid over the view, in the order of the grid walk, and
// whether each has terrain; hasTerrain is empty until the preview of this
// very view and source is read.
struct GridNodes {
    std::vector<dem::ViewPoint> nodes;
    std::vector<unsigned char> hasTerrain;
};
GridNodes gridNodes(const ViewerState& state, GridDensity density);
// What the grid preview says: the nodes' spacing, whether it is finer than
// the terrain's pixels, and how many nodes have no terrain; empty without a
// grid.
std::string gridNote(const ViewerState& state, std::optional<GridDensity> density);

// The status line's report of the point under the cursor: "49.61234° N
// 6.12345° E: 312.4 m" and its plane coordinates (3-degree Gauss-Krüger
// zone, its number in front of the easting), or why there is no elevation
// there; empty outside the view.
std::string cursorReport(const ViewerState& state, dem::ViewPoint point);

// The views the mouse leads to; nullopt where that would be no usable view
// (dragged towards a pole, past the widest or narrowest view), and the view
// then stays.
// Dragged by (dx, dy) window pixels from where the drag began on start.
std::optional<dem::ViewFrame> draggedView(const dem::ViewFrame& start, const WindowRect& area, double dx, double dy);
// Zoomed by wheel notches (positive: in) about the ground under the cursor,
// which stays where it is.
std::optional<dem::ViewFrame> zoomedView(const dem::ViewFrame& view, dem::ViewPoint under, double notches);
// Framed to a rectangle dragged from one window point to another: its centre
// the view's, the view just wide enough for all of it; a click or a
// rectangle of a few pixels is no frame.
std::optional<dem::ViewFrame> framedView(const dem::ViewFrame& view, const WindowRect& area, WindowPoint from,
                                         WindowPoint to);

// Whether the terrain of the current view is drawn at full resolution in
// a picture of width × height pixels, with no opening under way.
bool drawnAtFullResolution(const ViewerState& state, int width, int height);
// Why it is not yet: still opening, still reading, or the picture's problem.
std::string notDrawnReason(const ViewerState& state);

}  // namespace vormelin::earth
