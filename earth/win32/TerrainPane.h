// The shaded relief of the view as a Win32 child window: always 4:3
// (letterboxed), pan by dragging, zoom by the wheel, framing to a rectangle
// dragged with Shift, the latest run's points, the scale bar, the legend,
// the graticule and the grid preview's nodes, as the Qt form's TerrainView
// draws them from the same toolkit-free state (ViewerPresentation.h).
// Painting never reads terrain: it draws the latest picture the state
// handed back, moved to the view as it is now.
//
// Its window text says what it shows, for screen readers and tests: the
// view's centre and width and whether its terrain is drawn.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "earth/viewer/ViewerPresentation.h"
#include "earth/viewer/ViewerState.h"

namespace vormelin::earth::win32 {

inline constexpr const wchar_t* kTerrainPaneClass = L"VormelinTerrainView";

class TerrainPane {
public:
    TerrainPane(ViewerState& state, HWND parent, int id);
    ~TerrainPane();
    TerrainPane(const TerrainPane&) = delete;
    TerrainPane& operator=(const TerrainPane&) = delete;

    HWND handle() const noexcept { return window_; }

    // The 4:3 area of the view in the pane.
    WindowRect area() const;

    void setScaleBarShown(bool shown);
    bool scaleBarShown() const noexcept { return scaleBar_; }
    void setLegendShown(bool shown);
    bool legendShown() const noexcept { return legend_; }
    void setSampledPointsShown(bool shown);
    bool sampledPointsShown() const noexcept { return points_; }
    void setGraticuleShown(bool shown);
    bool graticuleShown() const noexcept { return graticule_; }
    void setGridPreview(std::optional<GridDensity> density);
    std::optional<GridDensity> gridPreview() const noexcept { return grid_; }

    // What changed in the state (the window forwards ViewerState's changes).
    void stateChanged(ViewerState::Change change);

    // Told the cursor report (empty outside the view) and the picture's note.
    std::function<void(const std::string&)> onCursorReport;
    std::function<void(const std::string&)> onPictureNote;
    std::function<void(const std::string&)> onGridNote;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc, const RECT& client);
    void drawPicture(HDC dc, const WindowRect& area);
    void drawPoints(HDC dc, const WindowRect& area);
    void drawGrid(HDC dc, const WindowRect& area);
    void drawGraticule(HDC dc, const WindowRect& area);
    void drawScaleBar(HDC dc, const WindowRect& area);
    void drawLegend(HDC dc, const WindowRect& area);
    void askForPicture();
    void askForPreview();
    void reportCursor(WindowPoint at);
    void describe();

    ViewerState& state_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HFONT smallFont_ = nullptr;
    bool scaleBar_ = true;
    bool legend_ = true;
    bool points_ = true;
    bool graticule_ = false;
    std::optional<GridDensity> grid_;
    bool pointRepaintWaiting_ = false;
    std::optional<WindowPoint> dragStart_;
    dem::ViewFrame dragStartView_;
    std::optional<WindowPoint> frameStart_;
    WindowPoint frameEnd_;
    std::optional<WindowPoint> cursor_;
    bool tracking_ = false;
    std::wstring described_;
};

}  // namespace vormelin::earth::win32
