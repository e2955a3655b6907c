#include "earth/win32/TerrainPane.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "earth/viewer/Relief.h"
#include "earth/viewer/ViewerText.h"
#include "earth/win32/Text.h"

namespace vormelin::earth::win32 {
namespace {

constexpr UINT_PTR kPointTimer = 1;
constexpr UINT kPointRepaintMs = 40;

COLORREF colourOf(Rgb rgb) noexcept
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

bool sameView(const dem::ViewFrame& a, const dem::ViewFrame& b) noexcept
{
    return a.latitude == b.latitude && a.longitude == b.longitude && a.width == b.width;
}

int px(double value) noexcept
{
    return static_cast<int>(std::lround(value));
}

RECT rectOf(const WindowRect& rect) noexcept
{
    return {px(rect.left), px(rect.top), px(rect.right()), px(rect.bottom())};
}

// rect filled with colour at alpha (0 … 255) over what is drawn there.
void fillTranslucent(HDC dc, const RECT& rect, COLORREF colour, int alpha)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP pixel = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!pixel)
        return;
    const auto premultiplied = [alpha](int channel) { return static_cast<std::uint32_t>(channel * alpha / 255); };
    *static_cast<std::uint32_t*>(bits) = static_cast<std::uint32_t>(alpha) << 24
        | premultiplied(GetRValue(colour)) << 16 | premultiplied(GetGValue(colour)) << 8
        | premultiplied(GetBValue(colour));
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, pixel);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, 1, 1, blend);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(pixel);
}

void line(HDC dc, double x0, double y0, double x1, double y1)
{
    MoveToEx(dc, px(x0), px(y0), nullptr);
    LineTo(dc, px(x1), px(y1));
}

void text(HDC dc, double x, double y, const std::string& utf8)
{
    const std::wstring shown = widen(utf8);
    TextOutW(dc, px(x), px(y), shown.c_str(), static_cast<int>(shown.size()));
}

SIZE textSize(HDC dc, const std::string& utf8)
{
    const std::wstring shown = widen(utf8);
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    return size;
}

// A pen and a brush selected for a scope.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object, bool owned = true) : dc_(dc), object_(object), owned_(owned)
    {
        old_ = SelectObject(dc, object);
    }
    ~Selected()
    {
        SelectObject(dc_, old_);
        if (owned_)
            DeleteObject(object_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
    bool owned_;
};

HINSTANCE instance() noexcept
{
    return GetModuleHandleW(nullptr);
}

}  // namespace

TerrainPane::TerrainPane(ViewerState& state, HWND parent, int id) : state_(state)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kTerrainPaneClass;
    RegisterClassExW(&windowClass);
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    smallFont_ = CreateFontW(-10, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    window_ = CreateWindowExW(0, kTerrainPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 320, 240,
                              parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), this);
}

TerrainPane::~TerrainPane()
{
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (smallFont_)
        DeleteObject(smallFont_);
}

WindowRect TerrainPane::area() const
{
    RECT client{};
    GetClientRect(window_, &client);
    return viewArea(client.right, client.bottom);
}

void TerrainPane::setScaleBarShown(bool shown)
{
    scaleBar_ = shown;
    InvalidateRect(window_, nullptr, FALSE);
}

void TerrainPane::setLegendShown(bool shown)
{
    legend_ = shown;
    InvalidateRect(window_, nullptr, FALSE);
}

void TerrainPane::setSampledPointsShown(bool shown)
{
    points_ = shown;
    InvalidateRect(window_, nullptr, FALSE);
}

void TerrainPane::setGraticuleShown(bool shown)
{
    graticule_ = shown;
    InvalidateRect(window_, nullptr, FALSE);
}

void TerrainPane::setGridPreview(std::optional<GridDensity> density)
{
    grid_ = density && density->usable() ? density : std::nullopt;
    askForPreview();
}

void TerrainPane::askForPicture()
{
    const WindowRect shown = area();
    if (shown.empty())
        return;
    state_.requestPicture(static_cast<int>(shown.width), static_cast<int>(shown.height));
    describe();
}

void TerrainPane::askForPreview()
{
    // Without a grid this stops a preview still being read.
    state_.requestPreview(grid_ ? *grid_ : GridDensity{});
    if (onGridNote)
        onGridNote(gridNote(state_, grid_));
    InvalidateRect(window_, nullptr, FALSE);
}

void TerrainPane::stateChanged(ViewerState::Change change)
{
    switch (change) {
    case ViewerState::Change::view:
        askForPicture();
        askForPreview();
        if (cursor_)
            reportCursor(*cursor_);
        break;
    case ViewerState::Change::source:
        askForPicture();
        askForPreview();
        break;
    case ViewerState::Change::picture: {
        const Picture& picture = state_.picture();
        if (sameView(picture.view, state_.view()) && picture.sourceNumber == state_.sourceNumber() && onPictureNote)
            onPictureNote(picture.problem);
        if (cursor_)
            reportCursor(*cursor_);
        break;
    }
    case ViewerState::Change::preview:
        if (onGridNote)
            onGridNote(gridNote(state_, grid_));
        break;
    case ViewerState::Change::runPoints:
        if (!pointRepaintWaiting_) {
            pointRepaintWaiting_ = true;
            SetTimer(window_, kPointTimer, kPointRepaintMs, nullptr);
        }
        return;
    case ViewerState::Change::opening: break;
    }
    describe();
    InvalidateRect(window_, nullptr, FALSE);
}

void TerrainPane::describe()
{
    const WindowRect shown = area();
    const std::string state = drawnAtFullResolution(state_, static_cast<int>(shown.width), static_cast<int>(shown.height))
        ? std::string(texts::say(texts::kPictureDrawn))
        : notDrawnReason(state_);
    const std::wstring described = widen(centreStatus(state_.view()) + "; " + widthStatus(state_.view()) + "; " + state);
    if (described != described_) {
        described_ = described;
        SetWindowTextW(window_, described_.c_str());
    }
}

void TerrainPane::reportCursor(WindowPoint at)
{
    cursor_ = at;
    if (onCursorReport)
        onCursorReport(cursorReport(state_, viewPointAt(area(), at)));
}

LRESULT CALLBACK TerrainPane::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* pane = static_cast<TerrainPane*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        pane->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
    }
    auto* pane = reinterpret_cast<TerrainPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!pane)
        return DefWindowProcW(window, message, wParam, lParam);
    return pane->handle(message, wParam, lParam);
}

LRESULT TerrainPane::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const WindowPoint at{static_cast<double>(GET_X_LPARAM(lParam)), static_cast<double>(GET_Y_LPARAM(lParam))};
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paintStruct;
        HDC dc = BeginPaint(window_, &paintStruct);
        RECT client{};
        GetClientRect(window_, &client);
        // Drawn off the screen first, so that nothing flickers.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        paint(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window_, &paintStruct);
        return 0;
    }
    case WM_SIZE:
        askForPicture();
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        if (wParam == kPointTimer) {
            KillTimer(window_, kPointTimer);
            pointRepaintWaiting_ = false;
            InvalidateRect(window_, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        // A click on the view ends typing in the go-to bar, which then follows the view.
        SetFocus(window_);
        SetCapture(window_);
        if (wParam & MK_SHIFT) {
            frameStart_ = at;
            frameEnd_ = at;
            SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        } else {
            dragStart_ = at;
            dragStartView_ = state_.view();
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        if (frameStart_) {
            frameEnd_ = at;
            InvalidateRect(window_, nullptr, FALSE);
        } else if (dragStart_) {
            // Dragged towards a pole: stay where the view still works.
            if (const auto view = draggedView(dragStartView_, area(), at.x - dragStart_->x, at.y - dragStart_->y))
                state_.setView(*view);
        }
        reportCursor(at);
        return 0;
    case WM_LBUTTONUP:
        if (frameStart_) {
            const WindowPoint from = *frameStart_;
            frameStart_.reset();
            // Narrower than the narrowest view, or no frame at all: stay.
            if (const auto view = framedView(state_.view(), area(), from, at))
                state_.setView(*view);
            InvalidateRect(window_, nullptr, FALSE);
        }
        dragStart_.reset();
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        dragStart_.reset();
        if (frameStart_) {
            frameStart_.reset();
            InvalidateRect(window_, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window_, &screen);
        const WindowPoint under{static_cast<double>(screen.x), static_cast<double>(screen.y)};
        // Past the widest or narrowest view: stay.
        if (const auto view =
                zoomedView(state_.view(), viewPointAt(area(), under), GET_WHEEL_DELTA_WPARAM(wParam) / 120.0))
            state_.setView(*view);
        reportCursor(under);
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_ = false;
        cursor_.reset();
        if (onCursorReport)
            onCursorReport({});
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        if (wParam == VK_HOME) {
            state_.showWholeSource();
            return 0;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void TerrainPane::paint(HDC dc, const RECT& client)
{
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const WindowRect shown = area();
    const RECT areaRect = rectOf(shown);
    {
        HBRUSH none = CreateSolidBrush(colourOf(noTerrainColour()));
        FillRect(dc, &areaRect, none);
        DeleteObject(none);
    }
    SetBkMode(dc, TRANSPARENT);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, areaRect.left, areaRect.top, areaRect.right, areaRect.bottom);
    drawPicture(dc, shown);
    if (points_)
        drawPoints(dc, shown);
    drawGrid(dc, shown);
    if (graticule_)
        drawGraticule(dc, shown);
    if (frameStart_) {
        const RECT frame{px(std::min(frameStart_->x, frameEnd_.x)), px(std::min(frameStart_->y, frameEnd_.y)),
                         px(std::max(frameStart_->x, frameEnd_.x)), px(std::max(frameStart_->y, frameEnd_.y))};
        fillTranslucent(dc, frame, RGB(0xff, 0xff, 0xff), 0x40);
        const Selected pen(dc, CreatePen(PS_DOT, 1, RGB(0xff, 0xff, 0xff)));
        const Selected brush(dc, GetStockObject(NULL_BRUSH), false);
        Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    }
    RestoreDC(dc, saved);
    if (scaleBar_)
        drawScaleBar(dc, shown);
    if (legend_)
        drawLegend(dc, shown);
    const Selected pen(dc, CreatePen(PS_SOLID, 1, RGB(0x40, 0x40, 0x40)));
    const Selected brush(dc, GetStockObject(NULL_BRUSH), false);
    Rectangle(dc, areaRect.left - 1, areaRect.top - 1, areaRect.right + 1, areaRect.bottom + 1);
}

void TerrainPane::drawPicture(HDC dc, const WindowRect& shown)
{
    const Picture& picture = state_.picture();
    if (!picture.relief.empty() && picture.sourceNumber == state_.sourceNumber()) {
        // Where the picture's view lies in the view as it is now.
        const dem::ViewFrame& now = state_.view();
        const dem::ViewPoint topLeft = dem::viewPointOf(now, dem::viewPosition(picture.view, -1, 1));
        const dem::ViewPoint bottomRight = dem::viewPointOf(now, dem::viewPosition(picture.view, 1, -1));
        const WindowPoint from = windowPoint(shown, topLeft.x, topLeft.y);
        const WindowPoint to = windowPoint(shown, bottomRight.x, bottomRight.y);
        // The picture's pixels as they are: 0xffRRGGBB is a 32-bit DIB's
        // blue, green, red, unused, row by row from the top.
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.relief.width, -picture.relief.height, 1, 32, BI_RGB,
                          0, 0, 0, 0, 0};
        SetStretchBltMode(dc, picture.relief.width < shown.width ? HALFTONE : COLORONCOLOR);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, px(from.x), px(from.y), px(to.x - from.x), px(to.y - from.y), 0, 0, picture.relief.width,
                      picture.relief.height, picture.relief.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        // The parts that could not be read (a tile not fetched): hatched
        // over the no-terrain colour, their reason in the status line.
        const double across = (to.x - from.x) / std::max(1, picture.raster.width);
        const double down = (to.y - from.y) / std::max(1, picture.raster.height);
        HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, colourOf(unreadColour()));
        for (const dem::UnreadPart& part : picture.raster.unread) {
            const RECT unread{px(from.x + part.left * across), px(from.y + part.top * down),
                              px(from.x + part.right * across), px(from.y + part.bottom * down)};
            FillRect(dc, &unread, hatch);
        }
        DeleteObject(hatch);
    }
    // A picture that could not be read at all says why across the view.
    if (picture.complete && !picture.problem.empty() && picture.raster.unread.empty()
        && sameView(picture.view, state_.view())) {
        const Selected font(dc, font_, false);
        SetTextColor(dc, RGB(0, 0, 0));
        const std::wstring said = widen(picture.problem);
        RECT box = rectOf(shown);
        InflateRect(&box, -20, -20);
        RECT measured = box;
        DrawTextW(dc, said.c_str(), static_cast<int>(said.size()), &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
        OffsetRect(&measured, (box.right - measured.right) / 2 + (box.left - measured.left) / 2,
                   ((box.bottom - box.top) - (measured.bottom - measured.top)) / 2);
        DrawTextW(dc, said.c_str(), static_cast<int>(said.size()), &measured, DT_CENTER | DT_WORDBREAK);
    }
}

void TerrainPane::drawPoints(HDC dc, const WindowRect& shown)
{
    const std::vector<QueriedPoint>& run = state_.runPoints();
    if (run.empty())
        return;
    const double radius = std::clamp(shown.width / 300, 1.5, 3.5);
    const Selected pen(dc, GetStockObject(NULL_PEN), false);
    HBRUSH terrain = CreateSolidBrush(RGB(0xd0, 0x10, 0x10));
    HBRUSH none = CreateSolidBrush(RGB(0x20, 0x20, 0x20));
    HGDIOBJ old = SelectObject(dc, terrain);
    for (const QueriedPoint& point : run) {
        SelectObject(dc, point.hasTerrain ? terrain : none);
        const WindowPoint at = windowPoint(shown, point.x, point.y);
        Ellipse(dc, px(at.x - radius), px(at.y - radius), px(at.x + radius) + 1, px(at.y + radius) + 1);
    }
    SelectObject(dc, old);
    DeleteObject(terrain);
    DeleteObject(none);
}

void TerrainPane::drawGrid(HDC dc, const WindowRect& shown)
{
    if (!grid_)
        return;
    const GridNodes grid = gridNodes(state_, *grid_);
    const double radius = std::clamp(shown.width / 400, 1.5, 3.0);
    HPEN cross = CreatePen(PS_SOLID, 2, RGB(0xe0, 0x00, 0x00));
    HPEN ring = CreatePen(PS_SOLID, 1, RGB(0x20, 0x20, 0x20));
    HBRUSH fill = CreateSolidBrush(RGB(0xff, 0xff, 0xff));
    HGDIOBJ oldPen = SelectObject(dc, ring);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    for (std::size_t k = 0; k < grid.nodes.size(); ++k) {
        const WindowPoint at = windowPoint(shown, grid.nodes[k].x, grid.nodes[k].y);
        if (!grid.hasTerrain.empty() && !grid.hasTerrain[k]) {
            SelectObject(dc, cross);
            const double d = radius + 1.5;
            line(dc, at.x - d, at.y - d, at.x + d, at.y + d);
            line(dc, at.x - d, at.y + d, at.x + d, at.y - d);
        } else {
            SelectObject(dc, ring);
            Ellipse(dc, px(at.x - radius), px(at.y - radius), px(at.x + radius) + 1, px(at.y + radius) + 1);
        }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(cross);
    DeleteObject(ring);
    DeleteObject(fill);
}

void TerrainPane::drawGraticule(HDC dc, const WindowRect& shown)
{
    const COLORREF colour = RGB(0x20, 0x30, 0x80);
    const Selected pen(dc, CreatePen(PS_SOLID, 1, colour));
    const Selected font(dc, smallFont_, false);
    SetTextColor(dc, colour);
    for (const GraticuleLine& drawn : graticuleLines(state_.view(), shown)) {
        if (drawn.meridian) {
            line(dc, drawn.at, shown.top, drawn.at, shown.bottom());
            text(dc, drawn.at + 3, shown.top + 2, drawn.label);
        } else {
            line(dc, shown.left, drawn.at, shown.right(), drawn.at);
            text(dc, shown.left + 3, drawn.at - 13, drawn.label);
        }
    }
}

void TerrainPane::drawScaleBar(HDC dc, const WindowRect& shown)
{
    const ScaleBar bar = scaleBar(state_.view(), shown.width);
    const Selected font(dc, font_, false);
    const double x = shown.left + 16;
    const double y = shown.bottom() - 18;
    const SIZE label = textSize(dc, bar.label);
    fillTranslucent(dc, {px(x - 6), px(y - 20), px(x + std::max(bar.pixels, static_cast<double>(label.cx)) + 6), px(y + 8)},
                    RGB(255, 255, 255), 190);
    {
        const Selected pen(dc, CreatePen(PS_SOLID, 2, RGB(0, 0, 0)));
        line(dc, x, y, x + bar.pixels, y);
        line(dc, x, y - 5, x, y + 3);
        line(dc, x + bar.pixels, y - 5, x + bar.pixels, y + 3);
    }
    SetTextColor(dc, RGB(0, 0, 0));
    text(dc, x, y - 20 + (14 - label.cy) / 2.0, bar.label);
}

void TerrainPane::drawLegend(HDC dc, const WindowRect& shown)
{
    const WindowRect box = legendBox(shown);
    fillTranslucent(dc, rectOf(box), RGB(255, 255, 255), 200);
    const std::vector<LegendBand> bands = legendBands();
    const double bandHeight = (box.height - 16) / static_cast<double>(bands.size());
    const Selected font(dc, smallFont_, false);
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const double top = box.top + 8 + static_cast<double>(k) * bandHeight;
        const RECT band{px(box.left + 6), px(top), px(box.left + 24), px(top + bandHeight)};
        HBRUSH colour = CreateSolidBrush(colourOf(bands[k].colour));
        FillRect(dc, &band, colour);
        DeleteObject(colour);
        HBRUSH edge = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
        FrameRect(dc, &band, edge);
        DeleteObject(edge);
        SetTextColor(dc, RGB(0, 0, 0));
        const SIZE label = textSize(dc, bands[k].label);
        text(dc, box.left + 28, top + (bandHeight - label.cy) / 2, bands[k].label);
    }
    HBRUSH edge = CreateSolidBrush(RGB(0x40, 0x40, 0x40));
    const RECT outline = rectOf(box);
    FrameRect(dc, &outline, edge);
    DeleteObject(edge);
}

}  // namespace vormelin::earth::win32
