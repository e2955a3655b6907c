#include "earth/win32/ViewerWindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <vector>

#include "earth/viewer/ViewerPresentation.h"
#include "earth/viewer/ViewerText.h"
#include "earth/win32/Text.h"
#include "earth/win32/TextPrompt.h"
#include "earth/world/TileStore.h"

namespace vormelin::earth::win32 {
namespace {

// The menus' commands.
enum Command : int {
    kOpenDemCommand = 200,
    kOpenLocationCommand,
    kOpenWorldCommand,
    kQuitCommand,
    kWholeDemCommand,
    kGoToCommand,
    kScaleBarCommand,
    kLegendCommand,
    kPointsCommand,
    kGraticuleCommand,
    kAboutCommand,
};

// The choices of the grid preview: none, then the four densities from the
// sparsest.
struct GridChoice {
    const char* caption;  // none: "No grid"
    GridDensity density;
};
constexpr GridChoice kGridChoices[] = {
    {nullptr, {}}, {"21×16", {20, 15}}, {"41×31", {40, 30}}, {"61×46", {60, 45}}, {"81×61", {80, 60}}};

constexpr int kBarHeight = 30;
constexpr int kStatusHeight = 22;
constexpr int kMargin = 6;

HINSTANCE instance() noexcept
{
    return GetModuleHandleW(nullptr);
}

std::wstring caption(const texts::Text& text)
{
    return widen(texts::say(text));
}

std::wstring textOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// "Elevation rasters (*.tif *.hgt);;All files (*)" as the file dialog takes
// it: each description, NUL, its patterns parted by ";", NUL, and a NUL at
// the end.
std::wstring dialogFilter(std::string_view filter)
{
    std::wstring parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        std::size_t end = filter.find(";;", start);
        if (end == std::string_view::npos)
            end = filter.size();
        const std::string_view item = filter.substr(start, end - start);
        const std::size_t open = item.rfind('(');
        const std::size_t close = item.rfind(')');
        std::string patterns = open != std::string_view::npos && close > open
            ? std::string(item.substr(open + 1, close - open - 1))
            : std::string("*");
        std::replace(patterns.begin(), patterns.end(), ' ', ';');
        if (patterns == "*")
            patterns = "*.*";
        parts += widen(item) + L'\0' + widen(patterns) + L'\0';
        start = end + 2;
    }
    parts.push_back(L'\0');
    return parts;
}

int textWidth(HWND window, HFONT font, const std::wstring& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

int wrappedHeight(HWND window, HFONT font, const std::wstring& text, int width)
{
    if (text.empty())
        return 0;
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, std::max(1, width), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return box.bottom - box.top;
}

}  // namespace

ViewerWindow::ViewerWindow(ViewerState& state) : state_(state)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kViewerWindowClass;
    RegisterClassExW(&windowClass);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    window_ = CreateWindowExW(0, kViewerWindowClass, L"vormelin-earth", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              CW_USEDEFAULT, CW_USEDEFAULT, 820, 680, nullptr, nullptr, instance(), this);
    if (!window_)
        return;
    createMenu();
    createControls();
    follow();
    showView();
    layout();
}

ViewerWindow::~ViewerWindow()
{
    pane_.reset();
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (accelerators_)
        DestroyAcceleratorTable(accelerators_);
    if (font_)
        DeleteObject(font_);
}

void ViewerWindow::createMenu()
{
    menu_ = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kOpenDemCommand, (caption(texts::kOpenDem) + L"\tCtrl+O").c_str());
    AppendMenuW(file, MF_STRING, kOpenLocationCommand, caption(texts::kOpenDemLocation).c_str());
    AppendMenuW(file, MF_STRING, kOpenWorldCommand, caption(texts::kOpenWorld).c_str());
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kQuitCommand, (caption(texts::kQuit) + L"\tCtrl+Q").c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), caption(texts::kFileMenu).c_str());
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, kWholeDemCommand, (caption(texts::kWholeDem) + L"\tHome").c_str());
    AppendMenuW(view, MF_STRING, kGoToCommand, (caption(texts::kGoToMenu) + L"\tCtrl+G").c_str());
    AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(view, MF_STRING | MF_CHECKED, kScaleBarCommand, caption(texts::kScaleBar).c_str());
    AppendMenuW(view, MF_STRING | MF_CHECKED, kLegendCommand, caption(texts::kLegend).c_str());
    AppendMenuW(view, MF_STRING | MF_CHECKED, kPointsCommand, caption(texts::kSampledPoints).c_str());
    AppendMenuW(view, MF_STRING, kGraticuleCommand, caption(texts::kGraticule).c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(view), caption(texts::kViewMenu).c_str());
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, kAboutCommand, caption(texts::kAboutMenu).c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), caption(texts::kHelpMenu).c_str());
    SetMenu(window_, menu_);
    ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'O', kOpenDemCommand},
                    {FCONTROL | FVIRTKEY, 'Q', kQuitCommand},
                    {FCONTROL | FVIRTKEY, 'G', kGoToCommand}};
    accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

void ViewerWindow::createControls()
{
    const auto child = [this](const wchar_t* className, const std::wstring& text, DWORD style, int id,
                              DWORD extended = 0) {
        HWND control = CreateWindowExW(extended, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                       window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    };
    // The framing bar: its labels carry no IDs of their own.
    child(L"Static", caption(texts::kGoToCentre), SS_CENTERIMAGE | SS_NOPREFIX, 1);
    HWND centre = child(L"Edit", L"", WS_TABSTOP | ES_AUTOHSCROLL, kCentreFieldId, WS_EX_CLIENTEDGE);
    SendMessageW(centre, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L"31.05,114.2"));
    child(L"Static", caption(texts::kWidthLabel), SS_CENTERIMAGE | SS_NOPREFIX, 2);
    HWND width = child(L"Edit", L"", WS_TABSTOP | ES_AUTOHSCROLL, kWidthFieldId, WS_EX_CLIENTEDGE);
    SendMessageW(width, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(caption(texts::kMetresPlaceholder).c_str()));
    child(L"Static", caption(texts::kMetresUnit), SS_CENTERIMAGE | SS_NOPREFIX, 3);
    child(L"Button", caption(texts::kGo), WS_TABSTOP | BS_PUSHBUTTON, kGoButtonId);
    HWND grid = child(L"ComboBox", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kGridChoiceId);
    for (const GridChoice& choice : kGridChoices) {
        const std::wstring shown = choice.caption ? widen(choice.caption) : caption(texts::kNoGrid);
        SendMessageW(grid, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    SendMessageW(grid, CB_SETCURSEL, 0, 0);

    pane_ = std::make_unique<TerrainPane>(state_, window_, kPaneId);
    pane_->onCursorReport = [this](const std::string& text) {
        // Laid out again only when the report needs another width.
        const int before = statusWidth(textOf(GetDlgItem(window_, kCursorReportId)));
        setText(kCursorReportId, text);
        if (statusWidth(widen(text)) != before)
            layout();
    };
    pane_->onPictureNote = [this](const std::string& text) {
        pictureNote_ = text;
        updateNotes();
    };
    pane_->onGridNote = [this](const std::string& text) {
        gridNote_ = text;
        setText(kGridNoteId, text);
        layout();
    };
    child(L"Static", L"", SS_NOPREFIX, kGridNoteId);
    child(L"Static", L"", SS_NOPREFIX | SS_NOTIFY, kCreditId);
    child(L"Static", L"", SS_NOPREFIX | SS_NOTIFY | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_SUNKEN, kNoteId);

    // Tips: how to write the centre, what the credit is for, and all of a
    // note the status line is too narrow for.
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance(),
                            nullptr);
    SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);
    setTip(centre, caption(texts::kCentreTip));
    setTip(GetDlgItem(window_, kCreditId), caption(texts::kCreditTip));
    setTip(GetDlgItem(window_, kNoteId), L"");
    child(L"Static", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_SUNKEN, kCentreStatusId);
    child(L"Static", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_SUNKEN, kWidthStatusId);
    child(L"Static", L"", SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_SUNKEN, kCursorReportId);
}

void ViewerWindow::layout()
{
    if (!window_ || !pane_)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    const int width = client.right;
    // The framing bar, left to right.
    int x = kMargin;
    const auto place = [&](int id, int w, int top, int h) {
        MoveWindow(GetDlgItem(window_, id), x, top, w, h, TRUE);
        x += w + 4;
    };
    const auto labelWidth = [&](int id) { return textWidth(window_, font_, textOf(GetDlgItem(window_, id))) + 4; };
    const int fieldTop = (kBarHeight - 22) / 2;
    place(1, labelWidth(1), fieldTop, 22);
    place(kCentreFieldId, 170, fieldTop, 22);
    place(2, labelWidth(2), fieldTop, 22);
    place(kWidthFieldId, 90, fieldTop, 22);
    place(3, labelWidth(3), fieldTop, 22);
    place(kGoButtonId, 64, fieldTop - 1, 24);
    x += 8;
    place(kGridChoiceId, 100, fieldTop, 200);

    // The status line: the note takes what the others leave.
    const int statusTop = client.bottom - kStatusHeight;
    int right = width;
    for (const int id : {kCursorReportId, kWidthStatusId, kCentreStatusId}) {
        HWND label = GetDlgItem(window_, id);
        const std::wstring text = textOf(label);
        const int w = statusWidth(text);
        right -= w;
        MoveWindow(label, right, statusTop, w, kStatusHeight, TRUE);
        ShowWindow(label, text.empty() ? SW_HIDE : SW_SHOWNA);
    }
    MoveWindow(GetDlgItem(window_, kNoteId), 0, statusTop, std::max(0, right), kStatusHeight, TRUE);

    // Beneath the view, the grid note and the credit, wrapped to the
    // window's width so that neither is ever cut off.
    int bottom = statusTop - 2;
    for (const int id : {kCreditId, kGridNoteId}) {
        HWND label = GetDlgItem(window_, id);
        const int h = wrappedHeight(window_, font_, textOf(label), width - 2 * kMargin);
        bottom -= h;
        MoveWindow(label, kMargin, bottom, width - 2 * kMargin, h, TRUE);
        ShowWindow(label, h > 0 ? SW_SHOWNA : SW_HIDE);
        if (h > 0)
            bottom -= 2;
    }
    MoveWindow(pane_->handle(), 0, kBarHeight, width, std::max(0, bottom - kBarHeight), TRUE);
}

int ViewerWindow::statusWidth(const std::wstring& text) const
{
    // In steps of 40 pixels, so that the parts do not shift with every
    // digit of the cursor's report.
    return text.empty() ? 0 : (textWidth(window_, font_, text) + 12 + 39) / 40 * 40;
}

void ViewerWindow::show(int how)
{
    ShowWindow(window_, how);
    UpdateWindow(window_);
}

int ViewerWindow::run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(window_, accelerators_, &message))
            continue;
        // Tab between the bar's fields, Enter in one goes there.
        if (IsDialogMessageW(window_, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void ViewerWindow::setText(int id, const std::string& text)
{
    const std::wstring shown = widen(text);
    HWND control = GetDlgItem(window_, id);
    if (textOf(control) != shown)
        SetWindowTextW(control, shown.c_str());
}

void ViewerWindow::showNote(const std::string& text)
{
    note_ = text;
    updateNotes();
}

void ViewerWindow::setTip(HWND control, const std::wstring& text)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    TTTOOLINFOW known = tool;
    known.lpszText = nullptr;
    const bool added = SendMessageW(tips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&known)) != 0;
    SendMessageW(tips_, added ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ViewerWindow::updateNotes()
{
    std::string joined;
    for (const std::string* part : {&note_, &pictureNote_})
        if (!part->empty() && joined.find(*part) == std::string::npos)
            joined += (joined.empty() ? "" : " — ") + *part;
    setText(kNoteId, joined);
    setTip(GetDlgItem(window_, kNoteId), widen(joined));
}

void ViewerWindow::follow()
{
    // The fields show the view as it is (after a drag, a zoom, a call of a
    // client), unless the user is typing into one.
    const dem::ViewFrame& view = state_.view();
    HWND focus = GetFocus();
    for (const auto& [id, text] : {std::pair{kCentreFieldId, goToCentreText(view)}, std::pair{kWidthFieldId, goToWidthText(view)}}) {
        HWND field = GetDlgItem(window_, id);
        if (!(focus == field && SendMessageW(field, EM_GETMODIFY, 0, 0)))
            setText(id, text);
    }
}

void ViewerWindow::showView()
{
    setText(kCentreStatusId, centreStatus(state_.view()));
    setText(kWidthStatusId, widthStatus(state_.view()));
    layout();
}

void ViewerWindow::goTo()
{
    HWND centre = GetDlgItem(window_, kCentreFieldId);
    HWND width = GetDlgItem(window_, kWidthFieldId);
    const Result<void, GoToError> moved = state_.goTo(narrow(textOf(centre)), narrow(textOf(width)));
    showNote(moved ? std::string() : moved.error().message);
    if (moved) {
        // Gone there: the fields show it as the view does.
        SendMessageW(centre, EM_SETMODIFY, FALSE, 0);
        SendMessageW(width, EM_SETMODIFY, FALSE, 0);
        follow();
    }
}

void ViewerWindow::stateChanged(ViewerState::Change change)
{
    if (pane_)
        pane_->stateChanged(change);
    switch (change) {
    case ViewerState::Change::view:
        follow();
        showView();
        break;
    case ViewerState::Change::source:
        SetWindowTextW(window_, widen(windowTitle(state_)).c_str());
        credit_ = state_.attribution();
        setText(kCreditId, credit_);
        layout();
        break;
    case ViewerState::Change::opening:
        if (state_.opening())
            showNote(std::string(texts::say(texts::kOpeningNote)));
        break;
    default: break;
    }
}

void ViewerWindow::openFinished(bool, const std::string& message)
{
    showNote(message);
}

void ViewerWindow::openFile()
{
    std::wstring file(32768, L'\0');
    const std::wstring filter = dialogFilter(texts::say(texts::kDemFilter));
    const std::wstring title = caption(texts::kOpenDemTitle);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog))
        return;
    file.resize(wcslen(file.c_str()));
    openPath(narrow(file));
}

void ViewerWindow::openLocation()
{
    const std::optional<std::wstring> typed =
        askForText(window_, caption(texts::kOpenLocationTitle), caption(texts::kOpenLocationPrompt),
                   caption(texts::kOkButton), caption(texts::kCancelButton));
    std::string path = typed ? narrow(*typed) : std::string();
    path.erase(0, path.find_first_not_of(" \t"));
    path.erase(path.find_last_not_of(" \t") + 1);
    if (!path.empty())
        openPath(path);
}

void ViewerWindow::openPath(const std::string& path)
{
    HWND owner = window_;
    state_.openDem(path, false, [owner](OpenEnd end, const std::string& message) {
        if (end == OpenEnd::failed && IsWindow(owner))
            MessageBoxW(owner, widen(message).c_str(), caption(texts::kCannotOpenDem).c_str(), MB_OK | MB_ICONWARNING);
    });
}

void ViewerWindow::openWorldTerrain()
{
    HWND owner = window_;
    state_.openWorld({}, [owner](OpenEnd end, const std::string& message) {
        if (end == OpenEnd::failed && IsWindow(owner))
            MessageBoxW(owner, widen(message).c_str(), caption(texts::kCannotOpenWorld).c_str(), MB_OK | MB_ICONWARNING);
    });
}

void ViewerWindow::showAbout()
{
    std::string about = texts::fill(texts::kAboutPlain, {VORMELIN_VERSION});
    if (state_.source())
        about += texts::fill(texts::kAboutPlainTerrain, {state_.sourcePath()});
    about += texts::fill(texts::kAboutPlainWorld, {world::kCopernicusAttribution});
    MessageBoxW(window_, widen(about).c_str(), caption(texts::kAboutTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}

void ViewerWindow::toggle(int id)
{
    const bool on = !(GetMenuState(menu_, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED);
    CheckMenuItem(menu_, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    switch (id) {
    case kScaleBarCommand: pane_->setScaleBarShown(on); break;
    case kLegendCommand: pane_->setLegendShown(on); break;
    case kPointsCommand: pane_->setSampledPointsShown(on); break;
    case kGraticuleCommand: pane_->setGraticuleShown(on); break;
    default: break;
    }
}

void ViewerWindow::command(int id)
{
    switch (id) {
    case IDOK:
    case kGoButtonId: goTo(); break;
    case kOpenDemCommand: openFile(); break;
    case kOpenLocationCommand: openLocation(); break;
    case kOpenWorldCommand: openWorldTerrain(); break;
    case kQuitCommand: PostMessageW(window_, WM_CLOSE, 0, 0); break;
    case kWholeDemCommand: state_.showWholeSource(); break;
    case kGoToCommand: {
        HWND centre = GetDlgItem(window_, kCentreFieldId);
        SetFocus(centre);
        SendMessageW(centre, EM_SETSEL, 0, -1);
        break;
    }
    case kScaleBarCommand:
    case kLegendCommand:
    case kPointsCommand:
    case kGraticuleCommand: toggle(id); break;
    case kAboutCommand: showAbout(); break;
    default: break;
    }
}

LRESULT CALLBACK ViewerWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<ViewerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ViewerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT ViewerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {480, 400};
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kGridChoiceId) {
            if (HIWORD(wParam) == CBN_SELCHANGE && pane_) {
                const auto index = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
                const GridDensity density = kGridChoices[std::clamp<LRESULT>(index, 0, 4)].density;
                pane_->setGridPreview(density.usable() ? std::optional<GridDensity>(density) : std::nullopt);
            }
            return 0;
        }
        command(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel goes to the window with the focus; over the view it zooms.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (pane_ && WindowFromPoint(at) == pane_->handle())
            return SendMessageW(pane_->handle(), message, wParam, lParam);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_HOME) {
            state_.showWholeSource();
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CLOSE:
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace vormelin::earth::win32
