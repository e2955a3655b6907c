#include "app/win32/Window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <uxtheme.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/win32/Text.h"
#include "desktop/Messages.h"

namespace vormelin::win32 {

namespace {

HINSTANCE instance() noexcept
{
    return GetModuleHandleW(nullptr);
}

// Handlers hold the thread while busy; nested scopes count.
int busyDepth = 0;

// A note stays in the title this long.
constexpr UINT_PTR kNoteTimer = 1;
constexpr UINT kNoteMilliseconds = 6000;

COLORREF colourOf(const Rgb& rgb) noexcept
{
    return RGB(rgb.red, rgb.green, rgb.blue);
}

std::string systemError(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'.'))
        text.pop_back();
    return narrow(text);
}

// What the platform's dialog takes for "description|pattern|...": the parts
// separated by NUL, the list ended by a second one.
std::wstring dialogFilter(std::string_view filter)
{
    std::wstring parts = widen(filter);
    std::replace(parts.begin(), parts.end(), L'|', L'\0');
    parts.push_back(L'\0');
    parts.push_back(L'\0');
    return parts;
}

// Drops the keyboard and mouse input that arrived while a handler held the
// thread: clicks made during a run must not start anything after it.
void discardQueuedInput()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
    }
    while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD)) {
    }
    while (PeekMessageW(&message, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE | PM_NOYIELD)) {
    }
}

}  // namespace

void enableVisualTheme(int on)
{
    if (!on)
        return;
    static const bool loaded = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)loaded;
}

Window::Window(const WindowDefinition& definition, HWND owner)
    : definition_(definition), owner_(owner), title_(widen(definition.title))
{
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Window::procedure;
        windowClass.hInstance = instance();
        windowClass.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass);
    }();
    if (!registered)
        throw std::runtime_error("cannot register the window class: " + systemError(GetLastError()));

    // A fixed frame: no window reacts to being resized. The labels of the
    // About window overlap and draw over the window's own background, so
    // the window does not clip its children.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | (owner ? 0 : WS_MINIMIZEBOX);
    const DWORD extendedStyle = owner ? WS_EX_DLGMODALFRAME : 0;
    const ClientSize client = clientSize(definition);
    RECT outer{0, 0, client.width, client.height};
    AdjustWindowRectEx(&outer, style, FALSE, extendedStyle);
    CreateWindowExW(extendedStyle, kWindowClass, widen(definition.title).c_str(), style, definition.left,
                    definition.top, outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance(),
                    this);
    if (!window_)
        throw std::runtime_error(std::string("cannot create the window ") + definition.name + ": "
                                 + systemError(GetLastError()));

    for (std::size_t i = 0; i < definition.controls.size(); ++i) {
        const ControlDefinition& control = definition.controls[i];
        // The radio buttons in a row are one group; every other control
        // starts a group of its own.
        const bool continuesGroup = control.kind == ControlKind::RadioButton && i > 0
            && definition.controls[i - 1].kind == ControlKind::RadioButton;
        DWORD controlStyle = WS_CHILD | WS_VISIBLE | (continuesGroup ? 0 : WS_GROUP);
        DWORD controlExtendedStyle = 0;
        const wchar_t* controlClass = L"BUTTON";
        switch (control.kind) {
        case ControlKind::PushButton:
            controlStyle |= WS_TABSTOP | BS_PUSHBUTTON;
            break;
        case ControlKind::RadioButton:
            controlStyle |= BS_AUTORADIOBUTTON | (continuesGroup ? 0 : WS_TABSTOP);
            break;
        case ControlKind::TextBox:
            controlClass = L"EDIT";
            controlStyle |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
            controlExtendedStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::ProgressBar:
            controlClass = PROGRESS_CLASSW;
            break;
        case ControlKind::TransparentLabel:
            controlClass = L"STATIC";
            controlStyle |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
            controlExtendedStyle = WS_EX_TRANSPARENT;
            break;
        case ControlKind::CheckBox:
            controlStyle |= WS_TABSTOP | BS_AUTOCHECKBOX;
            break;
        case ControlKind::ComboBox:
            controlClass = WC_COMBOBOXW;
            controlStyle |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            break;
        case ControlKind::LineEdit:
            controlClass = L"EDIT";
            controlStyle |= WS_TABSTOP | ES_AUTOHSCROLL;
            controlExtendedStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Label:
            controlClass = L"STATIC";
            controlStyle |= SS_LEFT | SS_NOPREFIX;
            break;
        case ControlKind::ResultText:
            controlClass = L"EDIT";
            controlStyle |= WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL
                | ES_AUTOHSCROLL;
            controlExtendedStyle = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::ReportList:
            controlClass = WC_LISTVIEWW;
            controlStyle |= WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS
                | LVS_NOSORTHEADER;
            controlExtendedStyle = WS_EX_CLIENTEDGE;
            break;
        }
        // A drop-down list's height takes its list too; its caption is its
        // entries.
        const bool combo = control.kind == ControlKind::ComboBox;
        const int height = combo ? control.height + 200 : control.height;
        HWND child = CreateWindowExW(controlExtendedStyle, controlClass, combo ? L"" : widen(control.caption).c_str(),
                                     controlStyle, control.left, control.top, control.width, height, window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(i))), instance(),
                                     nullptr);
        if (!child) {
            const std::string reason = systemError(GetLastError());
            DestroyWindow(window_);
            throw std::runtime_error(std::string("cannot create the control ") + control.name + " of "
                                     + definition.name + ": " + reason);
        }
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font(control.font)), FALSE);
        if (control.kind == ControlKind::TextBox)  // four 12-px lines in 51 px: thin margins
            SendMessageW(child, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
        if (control.kind == ControlKind::RadioButton && control.coloured)
            SetWindowTheme(child, L"", L"");  // a themed radio button draws its caption in the theme's colour
        if (control.kind == ControlKind::ProgressBar) {
            SendMessageW(child, PBM_SETRANGE32, kProgressMinimum, kProgressMaximum);
            SendMessageW(child, PBM_SETPOS, kProgressMinimum, 0);
        }
        if (control.kind == ControlKind::ReportList)
            SendMessageW(child, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
        if (combo) {
            std::string_view entries = control.caption;
            for (;;) {
                const std::size_t bar = entries.find('|');
                SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(entries.substr(0, bar)).c_str()));
                if (bar == std::string_view::npos)
                    break;
                entries.remove_prefix(bar + 1);
            }
            SendMessageW(child, CB_SETCURSEL, 0, 0);
        }
        controls_.push_back(child);
    }
}

Window::~Window()
{
    destroy();
    for (const auto& [role, handle] : fonts_)
        DeleteObject(handle);
}

HWND Window::control(const ControlDefinition& control) const
{
    return controls_.at(controlIndex(definition_, control));
}

void Window::destroy()
{
    if (!window_)
        return;
    // The owner takes input again before this window goes, so that it is
    // the one that is activated next.
    if (owner_)
        EnableWindow(owner_, TRUE);
    DestroyWindow(window_);
}

void Window::runModal()
{
    if (owner_)
        EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    MSG message;
    while (alive()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: the outer loop takes the quit too.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0)
            break;
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    destroy();
    if (owner_)
        EnableWindow(owner_, TRUE);
}

HFONT Window::font(FontRole role)
{
    if (const auto found = fonts_.find(role); found != fonts_.end())
        return found->second;
    const FontFace face = fontFace(role);
    HFONT handle = nullptr;
    if (face.face) {
        handle = CreateFontW(-face.pixelHeight, 0, 0, 0, kFontWeightNormal, FALSE, FALSE, FALSE,
                             static_cast<DWORD>(kGb2312CharacterSet), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY,
                             static_cast<DWORD>(face.fixedPitch ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_DONTCARE),
                             widen(face.face).c_str());
    } else {
        // The toolkit's default face: the system's message font.
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        LOGFONTW logical{};
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            logical = metrics.lfMessageFont;
        else
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logical, &logical);
        if (face.pixelHeight > 0) {
            logical.lfHeight = -face.pixelHeight;
            logical.lfWidth = 0;
            logical.lfWeight = kFontWeightNormal;
        }
        // Every caption is Chinese: where the message font has no Chinese
        // letters (an English Windows), the font mapper takes a face of that
        // face's size that does.
        logical.lfCharSet = static_cast<BYTE>(kGb2312CharacterSet);
        handle = CreateFontIndirectW(&logical);
    }
    if (!handle)
        handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts_.emplace(role, handle);
    return handle;
}

LRESULT CALLBACK Window::procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(handle, message, wParam, lParam);
    // Nothing may unwind through the system's frames: a handler's exception
    // becomes a message over its window.
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        self->showFailure(messages::stepNotFinished(error.what()));
    } catch (...) {
        self->showFailure(messages::stepNotFinished({}));
    }
    return 0;
}

LRESULT Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND handle = window_;
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam) {
            clicked(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL && owner_) {  // Esc in a child window closes it
            destroy();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (notified(*reinterpret_cast<const NMHDR*>(lParam), result))
            return result;
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return controlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                             message == WM_CTLCOLOREDIT);
    case WM_SETCURSOR:
        if (busyDepth > 0) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_CLOSE:  // the close box does what the window's own close button does
        if (mayClose())
            destroy();
        return 0;
    case WM_TIMER:
        if (wParam == kNoteTimer) {  // the note has been read: the title is the window's own again
            KillTimer(handle, kNoteTimer);
            SetWindowTextW(handle, title_.c_str());
            noting_ = false;
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        if (systemCommand(static_cast<int>(wParam & 0xFFF0)))
            return 0;
        break;
    case WM_DESTROY:
        destroying();
        if (!owner_)
            PostQuitMessage(0);  // the start window ends the program
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        window_ = nullptr;
        controls_.clear();
        return DefWindowProcW(handle, message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

LRESULT Window::controlColour(HDC dc, HWND child, bool edit)
{
    const int id = GetDlgCtrlID(child) - kFirstControlId;
    if (id >= 0 && static_cast<std::size_t>(id) < definition_.controls.size()) {
        const ControlDefinition& control = definition_.controls[static_cast<std::size_t>(id)];
        if (control.kind == ControlKind::TransparentLabel) {
            // Only the text: the window's background shows through.
            SetBkMode(dc, TRANSPARENT);
            if (control.coloured)
                SetTextColor(dc, colourOf(control.colour));
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        if (control.coloured) {
            const int background = edit ? COLOR_WINDOW : COLOR_BTNFACE;
            SetTextColor(dc, colourOf(control.colour));
            SetBkColor(dc, GetSysColor(background));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
        }
    }
    return DefWindowProcW(window_, edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(child));
}

std::optional<std::string> Window::chooseFile(FileDialogMode mode, std::string_view proposal, std::string_view filter)
{
    const std::wstring filters = dialogFilter(filter);
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring proposed = widen(proposal);
    std::copy_n(proposed.begin(), std::min(proposed.size(), file.size() - 1), file.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // No title, folder or extension of its own: the platform's standard
    // dialog, the path used exactly as chosen.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST
        | (mode == FileDialogMode::Save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL confirmed = mode == FileDialogMode::Save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!confirmed || file[0] == L'\0')
        return std::nullopt;
    return narrow(file.data());
}

void Window::showFailure(std::string_view message)
{
    MessageBoxW(window_, widen(message).c_str(), L"Vormelin", MB_OK | MB_ICONWARNING);
}

int Window::ask(const Question& question)
{
    // A task dialog names its buttons as the question does; Esc and the
    // close box pick the escape button.
    constexpr int kFirstButtonId = 100;
    std::vector<std::wstring> captions;
    for (const std::string& caption : question.buttons)
        captions.push_back(widen(caption));
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (std::size_t i = 0; i < captions.size(); ++i)
        buttons.push_back({kFirstButtonId + static_cast<int>(i), captions[i].c_str()});
    const std::wstring text = widen(question.text);
    TASKDIALOGCONFIG dialog{};
    dialog.cbSize = sizeof dialog;
    dialog.hwndParent = window_;
    dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    dialog.pszWindowTitle = L"Vormelin";
    dialog.pszMainIcon = TD_INFORMATION_ICON;
    dialog.pszContent = text.c_str();
    dialog.cButtons = static_cast<UINT>(buttons.size());
    dialog.pButtons = buttons.data();
    dialog.nDefaultButton = kFirstButtonId + question.defaultButton;
    int picked = 0;
    if (FAILED(TaskDialogIndirect(&dialog, &picked, nullptr, nullptr)))
        return question.escapeButton;
    const int index = picked - kFirstButtonId;
    return index >= 0 && static_cast<std::size_t>(index) < buttons.size() ? index : question.escapeButton;
}

void Window::showNote(std::string_view note)
{
    if (note.empty()) {
        KillTimer(window_, kNoteTimer);
        SetWindowTextW(window_, title_.c_str());
        noting_ = false;
        return;
    }
    SetWindowTextW(window_, (title_ + L" — " + widen(note)).c_str());
    noting_ = true;
    SetTimer(window_, kNoteTimer, kNoteMilliseconds, nullptr);  // a later note starts the time again
}

void Window::setTitle(std::string_view title)
{
    title_ = widen(title);
    // A note shown now keeps the title until its time is up.
    if (window_ && !noting_)
        SetWindowTextW(window_, title_.c_str());
}

std::string Window::text(const ControlDefinition& control) const
{
    HWND child = this->control(control);
    const int length = GetWindowTextLengthW(child);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), length + 1)));
    return narrow(text);
}

void Window::setText(const ControlDefinition& control, std::string_view text)
{
    std::wstring wide = widen(text);
    if (control.kind == ControlKind::ResultText) {
        // An edit control of many lines breaks them at CR LF.
        std::wstring lines;
        for (const wchar_t c : wide) {
            if (c == L'\n')
                lines += L'\r';
            lines += c;
        }
        wide = std::move(lines);
    }
    SetWindowTextW(this->control(control), wide.c_str());
}

bool Window::checked(const ControlDefinition& control) const
{
    return SendMessageW(this->control(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Window::setChecked(const ControlDefinition& control, bool checked)
{
    if (control.kind == ControlKind::RadioButton && checked) {
        // The group: the radio buttons that follow each other around it.
        std::size_t first = controlIndex(definition_, control), last = first;
        while (first > 0 && definition_.controls[first - 1].kind == ControlKind::RadioButton)
            --first;
        while (last + 1 < definition_.controls.size() && definition_.controls[last + 1].kind == ControlKind::RadioButton)
            ++last;
        for (std::size_t i = first; i <= last; ++i)
            SendMessageW(controls_.at(i), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    SendMessageW(this->control(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int Window::choice(const ControlDefinition& control) const
{
    return static_cast<int>(SendMessageW(this->control(control), CB_GETCURSEL, 0, 0));
}

void Window::setChoice(const ControlDefinition& control, int index)
{
    SendMessageW(this->control(control), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Window::setEnabled(const ControlDefinition& control, bool enabled)
{
    EnableWindow(this->control(control), enabled ? TRUE : FALSE);
}

void Window::beginBusy()
{
    if (busyDepth++ == 0)
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void Window::endBusy()
{
    if (--busyDepth > 0)
        return;
    discardQueuedInput();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace vormelin::win32
