// vormelin.exe under Wine, driven from outside as a user drives it: mouse
// clicks on its buttons, the file name typed into its save dialog. The
// windows open at their definitions' sizes with every control in place,
// child windows are modal, a sampling run against the stand-in Google Earth
// fills the table, "保存" writes the collection file and "退出" ends the
// program with status 0 after releasing the last point before the
// application object.
//
// With vormelin-earth.exe running, "开始" asks it, not Google Earth.
//
// With VORMELIN_SCREENSHOTS set to a folder, each window is also saved there
// as a bitmap, as it looks.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/ColumnWidths.h"
#include "desktop/CoordinateSystem.h"
#include "desktop/Messages.h"
#include "desktop/WindowDefinition.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/com/EarthAutomationRules.h"
#include "support/EarthStandIn.h"
#include "support/WindowsProcess.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

using testing::buildPath;
using testing::fileBytes;
using testing::sameBytes;
using testing::StandInServer;

const fs::path kProgram = testing::programUnderTest(VORMELIN_PROGRAM);
const fs::path kCli = buildPath(VORMELIN_CLI_PROGRAM);
const fs::path kStandInDll = buildPath(VORMELIN_STANDIN_DLL);
const fs::path kStandInExe = buildPath(VORMELIN_STANDIN_EXE);
const std::string kExpectedRows = fileBytes(buildPath(VORMELIN_STANDIN_ROWS));
const fs::path kEarth = buildPath(VORMELIN_EARTH);
const fs::path kSampleDem = buildPath(VORMELIN_SAMPLE_DEM);

constexpr int kFirstControlId = 1000;  // the form's control IDs follow the definitions' order

std::wstring widen(std::string_view utf8)
{
    std::wstring text(utf8.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                            static_cast<int>(text.size()))));
    return text;
}

std::string narrowForTrace(const std::wstring& text)
{
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                              bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                              nullptr)));
    return bytes;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

std::wstring textOf(HWND window)
{
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

RECT clientRectOf(HWND child, HWND window)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Saves what the screen shows of window as a bitmap, when screenshots are
// asked for.
void screenshot(HWND window, const char* name)
{
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VORMELIN_SCREENSHOTS", folder, MAX_PATH))
        return;
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    const DWORD imageBytes = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageBytes),
                          0, 0, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char*>(bits), imageBytes);
    testing::writeFile(fs::path(folder) / (std::string(name) + ".bmp"), bytes);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// vormelin.exe, started in a folder of its own.
class Program {
public:
    explicit Program(const fs::path& folder)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + kProgram.wstring() + L"\"";
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            &process_))
            ADD_FAILURE() << "cannot start " << kProgram.string();
    }
    ~Program()
    {
        if (process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The program's visible window of the given class and title (UTF-8),
    // or null once timeoutMs has passed without one.
    HWND window(const wchar_t* className, std::string_view title, int timeoutMs = 20000) const
    {
        HWND found = nullptr;
        const std::wstring wanted = widen(title);
        waitUntil(
            [&] {
                found = nullptr;
                for (HWND candidate = GetTopWindow(nullptr); candidate && !found;
                     candidate = GetWindow(candidate, GW_HWNDNEXT)) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(candidate, &owner);
                    if (owner == process_.dwProcessId && IsWindowVisible(candidate) && classOf(candidate) == className
                        && (title.empty() || textOf(candidate) == wanted))
                        found = candidate;
                }
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    HWND window(const WindowDefinition& definition, int timeoutMs = 20000) const
    {
        return window(L"VormelinWindow", definition.title, timeoutMs);
    }

    // The exit status, once the program has ended.
    std::optional<DWORD> exitStatus(int timeoutMs = 20000) const
    {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    PROCESS_INFORMATION process_{};
};

// A left click in the middle of control, through the system's input queue
// as the mouse gives it: a window that takes no input does not see it.
void userClick(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = (x * 65536 + width / 2) / width;
        input.mi.dy = (y * 65536 + height / 2) / height;
        input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    }
    inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
    SendInput(1, &inputs[0], sizeof(INPUT));
    Sleep(50);
    SendInput(2, &inputs[1], sizeof(INPUT));
    Sleep(50);
}

HWND controlOf(HWND window, const WindowDefinition& definition, const ControlDefinition& control)
{
    return GetDlgItem(window, kFirstControlId + static_cast<int>(controlIndex(definition, control)));
}

// The window's client area is the definition's, at its position, and every
// control is where and what its definition says.
void expectBuiltAsDefined(HWND window, const WindowDefinition& definition)
{
    SCOPED_TRACE(definition.name);
    ASSERT_TRUE(window);
    RECT client{};
    GetClientRect(window, &client);
    const ClientSize size = clientSize(definition);
    EXPECT_EQ(client.right, size.width);
    EXPECT_EQ(client.bottom, size.height);
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, definition.left);
    EXPECT_EQ(outer.top, definition.top);

    for (const ControlDefinition& control : definition.controls) {
        SCOPED_TRACE(control.name);
        HWND child = controlOf(window, definition, control);
        ASSERT_TRUE(child);
        const RECT rect = clientRectOf(child, window);
        EXPECT_EQ(rect.left, control.left);
        EXPECT_EQ(rect.top, control.top);
        EXPECT_EQ(rect.right - rect.left, control.width);
        if (control.kind != ControlKind::ComboBox)  // its field is as high as its font
            EXPECT_EQ(rect.bottom - rect.top, control.height);
        const wchar_t* expectedClass = L"";
        switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::RadioButton:
            expectedClass = L"Button";
            break;
        case ControlKind::TextBox:
            expectedClass = L"Edit";
            break;
        case ControlKind::ProgressBar:
            expectedClass = PROGRESS_CLASSW;
            break;
        case ControlKind::TransparentLabel:
            expectedClass = L"Static";
            break;
        case ControlKind::ReportList:
            expectedClass = WC_LISTVIEWW;
            break;
        case ControlKind::CheckBox:
            expectedClass = L"Button";
            break;
        case ControlKind::ComboBox:
            expectedClass = WC_COMBOBOXW;
            break;
        case ControlKind::LineEdit:
        case ControlKind::ResultText:
            expectedClass = L"Edit";
            break;
        case ControlKind::Label:
            expectedClass = L"Static";
            break;
        }
        EXPECT_EQ(_wcsicmp(classOf(child).c_str(), expectedClass), 0);
        if (control.kind != ControlKind::ReportList && control.kind != ControlKind::ProgressBar
            && control.kind != ControlKind::ComboBox && control.kind != ControlKind::Label) {
            EXPECT_EQ(textOf(child), widen(control.caption));
        }
    }
}

// The columns fit the rows beside the vertical scroll bar, by the rule the Qt
// form follows too.
void expectColumns(HWND list, std::span<const ColumnSpec> columns)
{
    RECT client{};
    GetClientRect(list, &client);
    const std::vector<int> widths = fittedColumnWidths(columns, client.right - GetSystemMetrics(SM_CXVSCROLL));
    int sum = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(ask(list, LVM_GETCOLUMNWIDTH, i), widths[i]) << columns[i].header;
        EXPECT_GE(widths[i], columns[i].width * 9 / 10) << columns[i].header;
        sum += widths[i];
    }
    EXPECT_LE(sum, client.right - GetSystemMetrics(SM_CXVSCROLL));
}

std::vector<std::string> objectEvents(const fs::path& log)
{
    std::istringstream lines(fileBytes(log));
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("made ", 0) == 0 || line.rfind("released ", 0) == 0)
            events.push_back(line);
    return events;
}

class Win32Form : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("vormelin-win32-"
                                               + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        log_ = folder_ / "objects.log";
        testing::setStandInScenario(L"", log_);
        testing::registerStandIn(StandInServer::InProcess, kStandInDll, kStandInExe);
        // Every test starts from the settings of a new user.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Vormelin");
    }
    void TearDown() override
    {
        testing::setStandInScenario(L"");
        testing::registerStandIn(StandInServer::None, kStandInDll, kStandInExe);
        fs::remove_all(folder_);
    }

    fs::path folder_;
    fs::path log_;
};

TEST_F(Win32Form, WindowsOpenAsDefinedAndTheOthersAreModal)
{
    Program program(folder_);
    HWND main = program.window(kMainWindowDefinition);
    expectBuiltAsDefined(main, kMainWindowDefinition);
    expectColumns(controlOf(main, kMainWindowDefinition, kMainWindow.list), kMainWindow.columns);
    EXPECT_EQ(ask(controlOf(main, kMainWindowDefinition, kMainWindow.list), LVM_GETITEMCOUNT), 0);
    screenshot(main, "main-window");

    // About: opened over the main window, which meanwhile takes no clicks.
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.about));
    HWND about = program.window(kAboutWindowDefinition);
    expectBuiltAsDefined(about, kAboutWindowDefinition);
    screenshot(about, "about-window");
    EXPECT_FALSE(IsWindowEnabled(main));
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.collect));
    EXPECT_FALSE(program.window(kCollectionWindowDefinition, 500));
    userClick(controlOf(about, kAboutWindowDefinition, kAboutWindow.close));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(about); }));
    EXPECT_TRUE(IsWindowEnabled(main));

    // A new About at each click; its close box closes it too.
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.about));
    about = program.window(kAboutWindowDefinition);
    ASSERT_TRUE(about);
    PostMessageW(about, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(about); }));

    // The collection window opens with "21×16 点" chosen and the bar at 0.
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.collect));
    HWND collection = program.window(kCollectionWindowDefinition);
    expectBuiltAsDefined(collection, kCollectionWindowDefinition);
    screenshot(collection, "collection-window");
    for (std::size_t i = 0; i < kCollectionWindow.densityRadios.size(); ++i)
        EXPECT_EQ(ask(controlOf(collection, kCollectionWindowDefinition, *kCollectionWindow.densityRadios[i]),
                      BM_GETCHECK),
                  i == 0 ? BST_CHECKED : BST_UNCHECKED);
    HWND bar = controlOf(collection, kCollectionWindowDefinition, kCollectionWindow.progress);
    EXPECT_EQ(ask(bar, PBM_GETPOS), 0);
    EXPECT_EQ(ask(bar, PBM_GETRANGE, TRUE), kProgressMinimum);
    EXPECT_EQ(ask(bar, PBM_GETRANGE, FALSE), kProgressMaximum);
    // One group: choosing another density takes the choice from the first.
    userClick(controlOf(collection, kCollectionWindowDefinition, *kCollectionWindow.densityRadios[3]));
    EXPECT_EQ(ask(controlOf(collection, kCollectionWindowDefinition, *kCollectionWindow.densityRadios[3]), BM_GETCHECK),
              BST_CHECKED);
    EXPECT_EQ(ask(controlOf(collection, kCollectionWindowDefinition, *kCollectionWindow.densityRadios[0]), BM_GETCHECK),
              BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(main));
    userClick(controlOf(collection, kCollectionWindowDefinition, kCollectionWindow.cancel));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(collection); }));

    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.output));
    HWND conversion = program.window(kConversionWindowDefinition);
    expectBuiltAsDefined(conversion, kConversionWindowDefinition);
    expectColumns(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.list), kConversionWindow.columns);
    screenshot(conversion, "conversion-window");
    EXPECT_FALSE(IsWindowEnabled(main));
    userClick(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.cancel));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(conversion); }));
    EXPECT_TRUE(IsWindowEnabled(main));

    // Nothing was sampled, so nothing is released at the end.
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.quit));
    EXPECT_EQ(program.exitStatus(), DWORD{0});
    EXPECT_TRUE(objectEvents(log_).empty());
}

TEST_F(Win32Form, SamplingFillsTheTableAndSaveWritesItAsCollectionText)
{
    Program program(folder_);
    HWND main = program.window(kMainWindowDefinition);
    ASSERT_TRUE(main);
    HWND list = controlOf(main, kMainWindowDefinition, kMainWindow.list);

    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.collect));
    HWND collection = program.window(kCollectionWindowDefinition);
    ASSERT_TRUE(collection);
    userClick(controlOf(collection, kCollectionWindowDefinition, kCollectionWindow.start));
    // A successful run closes the window itself.
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(collection); }));
    EXPECT_EQ(ask(list, LVM_GETITEMCOUNT), 336);
    screenshot(main, "main-window-sampled");

    // "保存" proposes the default name; the user types a path of their own.
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.save));
    HWND dialog = program.window(L"#32770", "");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), main);
    // The dialog's file name box (edt1, or cmb13), once the dialog has made it.
    HWND name = nullptr;
    waitUntil([&] {
        name = GetDlgItem(dialog, 0x480) ? GetDlgItem(dialog, 0x480) : GetDlgItem(dialog, 0x47C);
        return name != nullptr && IsWindowVisible(name);
    });
    ASSERT_TRUE(name);
    EXPECT_EQ(textOf(name), L"采集文本1.TXT");
    EXPECT_EQ(textOf(GetDlgItem(dialog, 0x470)), L"文本文档（*.TXT）");  // the file types (cmb1)
    const fs::path saved = folder_ / L"保存的 采集.TXT";
    ask(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(saved.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    EXPECT_TRUE(waitUntil([&] { return fileBytes(saved) == kExpectedRows; }));
    EXPECT_TRUE(sameBytes(fileBytes(saved), kExpectedRows));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(dialog); }));

    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.quit));
    EXPECT_EQ(program.exitStatus(), DWORD{0});
    // At the end the last terrain point went first, then the application.
    const std::vector<std::string> events = objectEvents(log_);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "released PointOnTerrainGE");
    EXPECT_EQ(events.back(), "released ApplicationGE");
}

// vormelin-earth.exe on the bundled DEM, minimized so that none of the
// clicks meant for vormelin.exe lands on it, registered as the running
// Vormelin Earth; ended when it goes.
class RunningEarth {
public:
    RunningEarth()
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWMINNOACTIVE;
        std::wstring command = L"\"" + kEarth.wstring() + L"\" \"" + kSampleDem.wstring() + L"\" --view 49.75,6.1,24000";
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CLSID classId{};
        CLSIDFromString(const_cast<LPOLESTR>(com::kVormelinEarthClassIdText), &classId);
        registered_ = waitUntil([&] {
            IUnknown* object = nullptr;
            if (GetActiveObject(classId, nullptr, &object) < 0 || !object)
                return false;
            object->Release();
            return true;
        });
        CoUninitialize();
    }
    ~RunningEarth()
    {
        if (!process_.hProcess)
            return;
        PostThreadMessageW(process_.dwThreadId, WM_QUIT, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    RunningEarth(const RunningEarth&) = delete;
    RunningEarth& operator=(const RunningEarth&) = delete;
    bool registered() const noexcept { return registered_; }

private:
    PROCESS_INFORMATION process_{};
    bool registered_ = false;
};

TEST_F(Win32Form, SamplingAsksTheRunningVormelinEarthBeforeGoogleEarth)
{
    RunningEarth earth;
    ASSERT_TRUE(earth.registered());
    Program program(folder_);
    HWND main = program.window(kMainWindowDefinition);
    ASSERT_TRUE(main);
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.collect));
    HWND collection = program.window(kCollectionWindowDefinition);
    ASSERT_TRUE(collection);
    userClick(controlOf(collection, kCollectionWindowDefinition, kCollectionWindow.start));
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(collection); }));
    EXPECT_EQ(ask(controlOf(main, kMainWindowDefinition, kMainWindow.list), LVM_GETITEMCOUNT), 336);
    // The stand-in Google Earth, registered too, made no object.
    EXPECT_TRUE(objectEvents(log_).empty());
}

// The messages in the language the program speaks here, which it takes from
// the user's Windows as this does.
void speakAsTheProgram()
{
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), locale, LOCALE_NAME_MAX_LENGTH, 0) > 0)
        messages::useLanguage(messages::languageOfLocale(std::string(locale, locale + wcslen(locale))));  // ASCII
}

// The program's question box, and its button of caption.
HWND questionButton(const Program& program, messages::UnsavedAnswer answer)
{
    speakAsTheProgram();
    const std::wstring caption = widen(messages::unsavedRowsQuestion(1).buttons.at(static_cast<std::size_t>(answer)));
    HWND box = program.window(L"#32770", "Vormelin");
    HWND button = nullptr;
    waitUntil([&] {
        button = box ? FindWindowExW(box, nullptr, L"Button", caption.c_str()) : nullptr;
        return button != nullptr && IsWindowVisible(button);
    });
    return button;
}

TEST_F(Win32Form, UnsavedRowsAreOfferedAtQuitAndTheCloseBox)
{
    Program program(folder_);
    HWND main = program.window(kMainWindowDefinition);
    ASSERT_TRUE(main);
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.collect));
    HWND collection = program.window(kCollectionWindowDefinition);
    ASSERT_TRUE(collection);
    userClick(controlOf(collection, kCollectionWindowDefinition, kCollectionWindow.start));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(collection); }));

    // "退出" with the run's rows unsaved asks first; "取消" keeps the window.
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.quit));
    HWND cancel = questionButton(program, messages::UnsavedAnswer::Cancel);
    ASSERT_TRUE(cancel);
    userClick(cancel);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(cancel); }));
    EXPECT_FALSE(program.exitStatus(500));
    EXPECT_TRUE(IsWindow(main));

    // The close box asks too; "不保存" ends the program.
    PostMessageW(main, WM_CLOSE, 0, 0);
    HWND doNotSave = questionButton(program, messages::UnsavedAnswer::DoNotSave);
    ASSERT_TRUE(doNotSave);
    userClick(doNotSave);
    EXPECT_EQ(program.exitStatus(), DWORD{0});
}

// Answers the platform's file dialog that owner opens with path, as a user
// types it into the name box and confirms.
bool answerFileDialog(const Program& program, HWND owner, const fs::path& path)
{
    HWND dialog = nullptr;
    waitUntil([&] {
        dialog = program.window(L"#32770", "", 200);
        return dialog != nullptr && GetWindow(dialog, GW_OWNER) == owner;
    });
    if (!dialog)
        return false;
    HWND name = nullptr;
    waitUntil([&] {
        name = GetDlgItem(dialog, 0x480) ? GetDlgItem(dialog, 0x480) : GetDlgItem(dialog, 0x47C);
        return name != nullptr && IsWindowVisible(name);
    });
    if (!name)
        return false;
    ask(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return waitUntil([&] { return !IsWindow(dialog); });
}

void typeInto(HWND window, const WindowDefinition& definition, const ControlDefinition& control, const std::string& text)
{
    ask(controlOf(window, definition, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void setCheck(HWND window, const WindowDefinition& definition, const ControlDefinition& control, bool checked)
{
    HWND box = controlOf(window, definition, control);
    if ((ask(box, BM_GETCHECK) == BST_CHECKED) != checked)
        userClick(box);
}

// Fills the 坐标系统 window as a user does, and clicks "确定".
void fillAndConfirm(HWND window, const SystemForm& form)
{
    const SystemWindowDefinition& w = kSystemWindow;
    const WindowDefinition& d = kSystemWindowDefinition;
    userClick(controlOf(window, d, w.defaults));
    ask(controlOf(window, d, w.datum), CB_SETCURSEL, static_cast<WPARAM>(form.datum));
    userClick(controlOf(window, d, *w.zoneWidth[form.sixDegree ? 1 : 0]));
    userClick(controlOf(window, d, *w.zoneMode[static_cast<std::size_t>(form.zoneMode)]));
    typeInto(window, d, w.zone, form.zone);
    typeInto(window, d, w.centralMeridian, form.centralMeridian);
    setCheck(window, d, w.zonePrefix, form.zonePrefix);
    typeInto(window, d, w.projectionHeight, form.projectionHeight);
    typeInto(window, d, w.projectionLatitude, form.projectionLatitude);
    typeInto(window, d, w.four, form.four);
    typeInto(window, d, w.seven, form.seven);
    ask(controlOf(window, d, w.convention), CB_SETCURSEL, static_cast<WPARAM>(form.convention));
    typeInto(window, d, w.definition, form.definition);
    typeInto(window, d, w.heightOffset, form.heightOffset);
    setCheck(window, d, w.keepNumbers, form.keepNumbers);
    screenshot(window, "system-window");
    userClick(controlOf(window, d, w.ok));
}

// The conversion window's title with its caption and, after it, label.
std::wstring conversionTitle(std::string_view label)
{
    return widen(std::string(kConversionWindowDefinition.title) + std::string(label));
}

// Named points, one name twice, about 30.5° N 114.3° E.
constexpr const char* kNamedCollection = "K1,30.5,114.3,50.25\r\nGPS05,30.51,114.31,51\r\n7,30.52,114.29,49.5\r\n"
                                         "K1,30.53,114.32,52\r\n";

TEST_F(Win32Form, SystemWindowFilesEqualTheCommandLinesAndTheSystemIsRemembered)
{
    const fs::path site = folder_ / "site.txt";
    testing::writeFile(site, kNamedCollection);

    using Mode = SystemForm::ZoneMode;
    struct Case {
        const char* name;
        SystemForm form;
        std::wstring options;
    };
    const auto form = [](auto&& set) {
        SystemForm f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"CGCS2000, a 6-degree zone without the prefix",
         form([](SystemForm& f) { f.datum = 1, f.sixDegree = true, f.zoneMode = Mode::fixedZone, f.zone = "20", f.zonePrefix = false; }),
         L"--datum cgcs2000 --zone-width 6 --zone 20 --no-zone-prefix"},
        {"an arbitrary central meridian with a projection height",
         form([](SystemForm& f) {
             f.datum = 1, f.zoneMode = Mode::centralMeridian, f.centralMeridian = "114.25", f.projectionHeight = "850";
         }),
         L"--datum cgcs2000 --central-meridian 114.25 --projection-height 850"},
        {"Xian 1980 with seven parameters",
         form([](SystemForm& f) { f.datum = 2, f.seven = "-10.5, 20.25, 5, 0.5, -1.25, 2, 3.5", f.convention = 1; }),
         L"--datum xian80 --helmert -10.5,20.25,5,0.5,-1.25,2,3.5 --helmert-convention coordinate-frame"},
        {"Xian 1980 with four parameters",
         form([](SystemForm& f) { f.datum = 2, f.zoneMode = Mode::fixedZone, f.zone = "38", f.four = "-85.25,140.5,20,15"; }),
         L"--datum xian80 --zone 38 --plane-transform -85.25,140.5,20,15"},
        {"the collection's point numbers and a height offset",
         form([](SystemForm& f) { f.keepNumbers = true, f.heightOffset = "1.5"; }), L"--keep-numbers --height-offset 1.5"},
    };

    {
        Program program(folder_);
        HWND main = program.window(kMainWindowDefinition);
        ASSERT_TRUE(main);
        userClick(controlOf(main, kMainWindowDefinition, kMainWindow.open));
        ASSERT_TRUE(answerFileDialog(program, main, site));
        ASSERT_TRUE(waitUntil([&] { return ask(controlOf(main, kMainWindowDefinition, kMainWindow.list), LVM_GETITEMCOUNT) == 4; }));
        int k = 0;
        std::string previous;
        speakAsTheProgram();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ++k;
            // The Qt form's test checks the Chinese words; here the program
            // may speak English.
            const auto read = readSystemForm(c.form);
            ASSERT_TRUE(read);
            const std::string label = messages::systemLabel(*read);
            userClick(controlOf(main, kMainWindowDefinition, kMainWindow.output));
            // Titled with the system kept last.
            HWND conversion
                = program.window(L"VormelinWindow", std::string(kConversionWindowDefinition.title) + previous);
            ASSERT_TRUE(conversion);
            // The system menu's "坐标系统…" opens the window.
            PostMessageW(conversion, WM_SYSCOMMAND, static_cast<WPARAM>(ConversionCommand::coordinateSystem), 0);
            HWND system = program.window(kSystemWindowDefinition);
            ASSERT_TRUE(system);
            if (k == 1) {
                expectBuiltAsDefined(system, kSystemWindowDefinition);
                // This build has PROJ: every field takes input.
                for (const ControlDefinition& control : kSystemWindowDefinition.controls)
                    EXPECT_TRUE(IsWindowEnabled(controlOf(system, kSystemWindowDefinition, control))) << control.name;
            }
            fillAndConfirm(system, c.form);
            ASSERT_TRUE(waitUntil([&] { return !IsWindow(system); })) << "refused";
            EXPECT_EQ(textOf(conversion), conversionTitle(label));

            userClick(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.convert));
            if (c.form.keepNumbers) {  // the repeated name is told of
                HWND box = program.window(L"#32770", "Vormelin");
                ASSERT_TRUE(box);
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                ASSERT_TRUE(waitUntil([&] { return !IsWindow(box); }));
            }
            // The note names the system after the title.
            EXPECT_TRUE(waitUntil([&] {
                const std::wstring title = textOf(conversion);
                return title.rfind(conversionTitle(label) + L" — ", 0) == 0
                    && title.find(widen(label), conversionTitle(label).size()) != std::wstring::npos;
            })) << narrowForTrace(textOf(conversion));
            const fs::path cass = folder_ / ("window-" + std::to_string(k) + ".dat");
            const fs::path mapgis = folder_ / ("window-" + std::to_string(k) + "-mapgis.dat");
            userClick(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.cass));
            ASSERT_TRUE(answerFileDialog(program, conversion, cass));
            userClick(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.mapGis));
            ASSERT_TRUE(answerFileDialog(program, conversion, mapgis));
            userClick(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.cancel));
            ASSERT_TRUE(waitUntil([&] { return !IsWindow(conversion); }));

            const fs::path cliCass = folder_ / ("cli-" + std::to_string(k) + ".dat");
            const fs::path cliMapgis = folder_ / ("cli-" + std::to_string(k) + "-mapgis.dat");
            const testing::ProcessRun run = testing::runProcess(
                L"\"" + kCli.wstring() + L"\" convert " + c.options + L" --cass \"" + cliCass.wstring() + L"\" --mapgis \""
                    + cliMapgis.wstring() + L"\" \"" + site.wstring() + L"\"",
                folder_);
            ASSERT_EQ(run.status, DWORD{0}) << run.err;
            EXPECT_TRUE(sameBytes(fileBytes(cass), fileBytes(cliCass)));
            EXPECT_TRUE(sameBytes(fileBytes(mapgis), fileBytes(cliMapgis)));
            previous = label;
        }
        userClick(controlOf(main, kMainWindowDefinition, kMainWindow.quit));
        EXPECT_EQ(program.exitStatus(), DWORD{0});
    }

    // After a restart the conversion window carries the last system, from
    // HKCU\Software\Vormelin.
    Program again(folder_);
    HWND main = again.window(kMainWindowDefinition);
    ASSERT_TRUE(main);
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.output));
    EXPECT_TRUE(again.window(L"VormelinWindow",
                             std::string(kConversionWindowDefinition.title)
                                 + messages::systemLabel(*readSystemForm(cases[4].form))));
    wchar_t kept[16] = {};
    DWORD bytes = sizeof kept;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Vormelin\\CoordinateSystem", L"KeepNumbers", RRF_RT_REG_SZ,
                           nullptr, kept, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(kept), L"1");
}

// "从公共点求解…" with four common points within 150 m: the fit window shows
// the parameters, the residuals, the RMS and the warning about points so
// close together, and "采用" puts into the field what vormelin-cli.exe
// fit-transform prints.
TEST_F(Win32Form, FitWindowShowsTheFitAndAdoptsIt)
{
    const FourParameters truth{-85.25, 140.5, 20, 15};
    SeriesProjection series(38);
    const double positions[][2] = {{30.5, 114.3}, {30.5008, 114.3012}, {30.5004, 114.3006}, {30.5011, 114.3001}};
    std::string common;
    for (std::size_t i = 0; i < std::size(positions); ++i) {
        PlanePoint local = applyFourParameters(truth, *series.project({positions[i][0], positions[i][1]}, 0));
        if (i == 2)
            local.northing += 0.002;
        char line[160];
        std::snprintf(line, sizeof line, "P%zu,%.9f,%.9f,%.4f,%.4f\n", i + 1, positions[i][0], positions[i][1],
                      local.northing, local.easting);
        common += line;
    }
    const fs::path file = folder_ / "common.txt";
    testing::writeFile(file, common);
    const testing::ProcessRun printed
        = testing::runProcess(L"\"" + kCli.wstring() + L"\" fit-transform --four --zone 38 \"" + file.wstring() + L"\"",
                              folder_);
    ASSERT_EQ(printed.status, DWORD{0}) << printed.err;
    const std::string option = "--plane-transform ";
    ASSERT_EQ(printed.out.rfind(option, 0), 0u) << printed.out;
    const std::string parameters = printed.out.substr(option.size(), printed.out.find_first_of("\r\n") - option.size());

    Program program(folder_);
    HWND main = program.window(kMainWindowDefinition);
    ASSERT_TRUE(main);
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.output));
    HWND conversion = program.window(kConversionWindowDefinition);
    ASSERT_TRUE(conversion);
    PostMessageW(conversion, WM_SYSCOMMAND, static_cast<WPARAM>(ConversionCommand::coordinateSystem), 0);
    HWND system = program.window(kSystemWindowDefinition);
    ASSERT_TRUE(system);
    userClick(controlOf(system, kSystemWindowDefinition, *kSystemWindow.zoneMode[1]));
    typeInto(system, kSystemWindowDefinition, kSystemWindow.zone, "38");
    userClick(controlOf(system, kSystemWindowDefinition, kSystemWindow.fit));
    HWND fit = program.window(kFitWindowDefinition);
    ASSERT_TRUE(fit);
    expectBuiltAsDefined(fit, kFitWindowDefinition);
    userClick(controlOf(fit, kFitWindowDefinition, kFitWindow.read));
    ASSERT_TRUE(answerFileDialog(program, fit, file));
    HWND result = controlOf(fit, kFitWindowDefinition, kFitWindow.result);
    ASSERT_TRUE(waitUntil([&] { return !textOf(result).empty(); }));
    const std::wstring shown = textOf(result);
    screenshot(fit, "fit-window");
    for (const wchar_t* part : {L"P1", L"P4", L"RMS", L"200"})
        EXPECT_NE(shown.find(part), std::wstring::npos) << narrowForTrace(part) << " in " << narrowForTrace(shown);
    userClick(controlOf(fit, kFitWindowDefinition, kFitWindow.adopt));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(fit); }));
    EXPECT_EQ(textOf(controlOf(system, kSystemWindowDefinition, kSystemWindow.four)), widen(parameters));
    userClick(controlOf(system, kSystemWindowDefinition, kSystemWindow.cancel));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(system); }));
    userClick(controlOf(conversion, kConversionWindowDefinition, kConversionWindow.cancel));
    userClick(controlOf(main, kMainWindowDefinition, kMainWindow.quit));
    EXPECT_EQ(program.exitStatus(), DWORD{0});
}

}  // namespace
}  // namespace vormelin
