// vormelin-earth.exe under Wine (and an X server), driven from outside as a
// user drives it: started on the bundled DEM with --view it draws the
// terrain of that view; the go-to bar takes a centre and a width typed on
// the keyboard, the status line follows the view and reports the elevation
// under the mouse, a drag pans and the wheel zooms; the grid preview marks
// the nodes off the DEM; and, with VORMELIN_TEST_WORLD naming the loopback
// tile server (earth-viewer-world.sh), the world terrain is drawn from it
// and kept in the cache.
//
// With VORMELIN_SCREENSHOTS set to a folder, the window is also saved there
// as a bitmap, as it looks.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "earth/dem/ViewGeometry.h"
#include "earth/viewer/Relief.h"
#include "earth/viewer/ViewerPresentation.h"
#include "earth/viewer/ViewerText.h"
#include "earth/win32/ViewerWindow.h"
#include "support/WindowsProcess.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

using namespace earth;
using earth::win32::kViewerWindowClass;
using testing::buildPath;

const fs::path kProgram = testing::programUnderTest(VORMELIN_VIEWER);
const fs::path kSampleDem = buildPath(VORMELIN_SAMPLE_DEM);

std::wstring widen(std::string_view utf8)
{
    std::wstring text(utf8.size(), L'\0');
    text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                             text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string narrow(std::wstring_view utf16)
{
    std::string text(utf16.size() * 3, '\0');
    text.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                                             text.data(), static_cast<int>(text.size()), nullptr,
                                                             nullptr)));
    return text;
}

// The viewer speaks the language of the user's Windows; so does this test.
void speakAsTheViewer()
{
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), locale, LOCALE_NAME_MAX_LENGTH, 0) > 0)
        texts::useLanguage(texts::languageOfLocale(narrow(locale)));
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

// A window's text (UTF-8), asked across the process boundary.
std::string textOf(HWND window)
{
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return narrow(text);
}

// vormelin-earth.exe with arguments, in a folder of its own.
class Viewer {
public:
    Viewer(const std::wstring& arguments, const fs::path& folder)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + kProgram.wstring() + L"\" " + arguments;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            &process_))
            ADD_FAILURE() << "cannot start " << kProgram.string();
    }
    ~Viewer()
    {
        if (process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Its main window, once visible.
    HWND window(int timeoutMs = 20000) const
    {
        HWND found = nullptr;
        waitUntil(
            [&] {
                for (HWND candidate = FindWindowExW(nullptr, nullptr, kViewerWindowClass, nullptr); candidate;
                     candidate = FindWindowExW(nullptr, candidate, kViewerWindowClass, nullptr)) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(candidate, &owner);
                    if (owner == process_.dwProcessId && IsWindowVisible(candidate))
                        found = candidate;
                }
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }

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

// The mouse at a screen position, through the system's input queue.
INPUT mouseAt(POINT at, DWORD flags = 0, DWORD data = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = (at.x * 65536 + width / 2) / width;
    input.mi.dy = (at.y * 65536 + height / 2) / height;
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
    input.mi.mouseData = data;
    return input;
}

void send(std::vector<INPUT> inputs)
{
    for (INPUT& input : inputs) {
        SendInput(1, &input, sizeof(INPUT));
        Sleep(30);
    }
}

POINT centreOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void click(HWND window)
{
    const POINT at = centreOf(window);
    send({mouseAt(at), mouseAt(at, MOUSEEVENTF_LEFTDOWN), mouseAt(at, MOUSEEVENTF_LEFTUP)});
}

INPUT key(WORD virtualKey, bool up = false)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void press(WORD virtualKey)
{
    send({key(virtualKey), key(virtualKey, true)});
}

// Text typed as the keyboard (or an input method) gives it, character by character.
void type(std::string_view utf8)
{
    for (const wchar_t c : widen(utf8)) {
        INPUT input[2] = {};
        for (INPUT& one : input) {
            one.type = INPUT_KEYBOARD;
            one.ki.wScan = c;
            one.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        input[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
        Sleep(10);
    }
}

// Empties a field of the go-to bar and types text into it, as a user does:
// a click into it, Home, Shift+End, the text.
void typeInto(HWND field, std::string_view text)
{
    click(field);
    press(VK_HOME);
    send({key(VK_SHIFT), key(VK_END), key(VK_END, true), key(VK_SHIFT, true)});
    type(text);
}

// What the screen shows of window, as 0xRRGGBB pixels row by row.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

Capture capture(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    Capture shot{rect.right - rect.left, rect.bottom - rect.top, {}};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    shot.pixels.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * shot.height);
    for (std::uint32_t& pixel : shot.pixels)
        pixel &= 0xffffff;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// Saves the capture as a bitmap when screenshots are asked for.
void screenshot(const Capture& shot, const char* name)
{
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VORMELIN_SCREENSHOTS", folder, MAX_PATH))
        return;
    BITMAPINFOHEADER header{sizeof header, shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD imageBytes = static_cast<DWORD>(shot.pixels.size() * 4);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof file + sizeof header + imageBytes), 0, 0,
                          static_cast<DWORD>(sizeof file + sizeof header)};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(shot.pixels.data()), imageBytes);
    testing::writeFile(fs::path(folder) / (std::string(name) + ".bmp"), bytes);
}

struct Controls {
    HWND pane, centre, width, go, grid, gridNote, credit, note, centreStatus, widthStatus, cursor;
};

Controls controlsOf(HWND window)
{
    using namespace earth::win32;
    const auto item = [window](int id) { return GetDlgItem(window, id); };
    return {item(kPaneId),     item(kCentreFieldId), item(kWidthFieldId),    item(kGoButtonId),
            item(kGridChoiceId), item(kGridNoteId),  item(kCreditId),        item(kNoteId),
            item(kCentreStatusId), item(kWidthStatusId), item(kCursorReportId)};
}

// The view the status line shows is view, and its terrain is drawn.
::testing::AssertionResult drawn(const Controls& controls, const dem::ViewFrame& view, int timeoutMs = 30000)
{
    const std::string expected =
        centreStatus(view) + "; " + widthStatus(view) + "; " + std::string(texts::say(texts::kPictureDrawn));
    if (waitUntil([&] { return textOf(controls.pane) == expected; }, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the view says \"" << textOf(controls.pane) << "\" where \"" << expected
                                         << "\" was expected";
}

// The share of the view's pixels in shaded relief, not in the no-terrain
// colour, and how many colours they take.
struct Relief {
    double terrainShare = 0;
    std::size_t colours = 0;
};

Relief reliefIn(HWND pane)
{
    const Capture shot = capture(pane);
    const WindowRect area = viewArea(shot.width, shot.height);
    const std::uint32_t none = noTerrainColour().pixel() & 0xffffff;
    std::set<std::uint32_t> colours;
    std::size_t terrain = 0, all = 0;
    // Inside the frame, clear of the scale bar and the legend.
    for (int row = static_cast<int>(area.top) + 40; row < static_cast<int>(area.bottom()) - 40; ++row)
        for (int column = static_cast<int>(area.left) + 10; column < static_cast<int>(area.right()) - 110; ++column) {
            const std::uint32_t pixel = shot.pixels[static_cast<std::size_t>(row) * shot.width + column];
            ++all;
            if (pixel != none)
                ++terrain;
            colours.insert(pixel);
        }
    return {all ? static_cast<double>(terrain) / static_cast<double>(all) : 0, colours.size()};
}

std::optional<double> numberAfter(const std::string& text, const std::string& before)
{
    const std::size_t at = text.find(before);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(text.c_str() + at + before.size(), nullptr);
}

class EarthViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        speakAsTheViewer();
        folder_ = fs::temp_directory_path()
            / ("vormelin-earth-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::wstring demArguments(const char* view) const
    {
        return L"\"" + kSampleDem.wstring() + L"\" --view " + widen(view);
    }

    fs::path folder_;
};

// How many of the view's pixels are in a colour.
std::size_t pixelsOf(HWND pane, std::uint32_t colour)
{
    const Capture shot = capture(pane);
    return static_cast<std::size_t>(std::count(shot.pixels.begin(), shot.pixels.end(), colour & 0xffffff));
}

TEST_F(EarthViewer, DrawsTheDemAtTheViewGivenAndMarksTheGridNodesOffIt)
{
    // Within Luxembourg, where the DEM has data everywhere.
    Viewer viewer(demArguments("49.75,6.1,20000"), folder_);
    HWND window = viewer.window();
    ASSERT_TRUE(window);
    const Controls controls = controlsOf(window);
    const dem::ViewFrame view{49.75, 6.1, 20000};
    ASSERT_TRUE(drawn(controls, view));
    EXPECT_EQ(textOf(window), texts::fill(texts::kWindowTitle, {"luxembourg-30s.tif"}));
    EXPECT_EQ(textOf(controls.centreStatus), centreStatus(view));
    EXPECT_EQ(textOf(controls.widthStatus), widthStatus(view));
    EXPECT_EQ(textOf(controls.centre), "49.75, 6.1");
    EXPECT_EQ(textOf(controls.width), "20000");
    // A DEM has no credit line; the world terrain has.
    EXPECT_FALSE(IsWindowVisible(controls.credit));
    EXPECT_FALSE(IsWindowVisible(controls.gridNote));
    const Relief relief = reliefIn(controls.pane);
    EXPECT_GT(relief.terrainShare, 0.99);
    EXPECT_GT(relief.colours, 50u);
    screenshot(capture(window), "earth-viewer");

    // The grid preview: its spacing, and the nodes without terrain, marked
    // × in red, before any run; off the DEM, every node.
    struct Case {
        const char* centre;
        const char* width;
        int choice;  // in the list: 0 no grid, 1 21×16 … 4 81×61
        std::string note;
        bool crosses;
    };
    const Case cases[] = {
        {"49.75, 6.1", "20000", 1,
         texts::fill(texts::kGridSpacing, {"21×16", "1 km"}) + std::string(texts::say(texts::kGridAllTerrain)), false},
        // Nodes closer than the DEM's pixels: 30″ of latitude is 926.9 m at 49.75°.
        {"49.75, 6.1", "20000", 3,
         texts::fill(texts::kGridSpacing, {"61×46", "333.3 m"}) + texts::fill(texts::kGridFinerThanPixels, {"926.9 m"})
             + std::string(texts::say(texts::kGridAllTerrain)),
         false},
        {"49.8, 5", "30000", 1,
         texts::fill(texts::kGridSpacing, {"21×16", "1.5 km"}) + texts::fill(texts::kGridMissing, {"336", "336"}),
         true},
        {"49.8, 5", "30000", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.centre) + " " + c.width + " choice " + std::to_string(c.choice));
        typeInto(controls.centre, c.centre);
        typeInto(controls.width, c.width);
        press(VK_RETURN);
        SendMessageW(controls.grid, CB_SETCURSEL, static_cast<WPARAM>(c.choice), 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(earth::win32::kGridChoiceId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(controls.grid));
        EXPECT_TRUE(waitUntil([&] { return textOf(controls.gridNote) == c.note; })) << textOf(controls.gridNote);
        EXPECT_EQ(IsWindowVisible(controls.gridNote) != FALSE, !c.note.empty());
        EXPECT_TRUE(waitUntil([&] { return (pixelsOf(controls.pane, 0xe00000) > 336 * 4) == c.crosses; }, 5000));
        if (c.crosses)
            screenshot(capture(window), "earth-viewer-grid");
    }

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.exitStatus(), DWORD{0});
}

TEST_F(EarthViewer, GoToBarStatusLineDragAndWheelTakeRealInput)
{
    Viewer viewer(demArguments("49.75,6.1,60000"), folder_);
    HWND window = viewer.window();
    ASSERT_TRUE(window);
    const Controls controls = controlsOf(window);
    ASSERT_TRUE(drawn(controls, {49.75, 6.1, 60000}));

    // A centre that is no place is refused with the reason; the view stays.
    typeInto(controls.centre, "abc");
    click(controls.go);
    EXPECT_TRUE(waitUntil([&] { return textOf(controls.note) == texts::centreNotUnderstood("abc"); }))
        << textOf(controls.note);
    EXPECT_EQ(textOf(controls.centreStatus), centreStatus({49.75, 6.1, 60000}));

    // Degrees, minutes and seconds with the input method's full-width comma,
    // and a width; Enter goes there and the note is cleared.
    typeInto(controls.centre, "49°36′36″N，6°7′48″E");
    typeInto(controls.width, "8000");
    press(VK_RETURN);
    const dem::ViewFrame there{49.61, 6.13, 8000};
    ASSERT_TRUE(drawn(controls, there));
    EXPECT_EQ(textOf(controls.note), "");
    EXPECT_EQ(textOf(controls.centre), "49.61, 6.13");

    // The mouse over the middle of the view: its place, the DEM's elevation
    // there (Luxembourg lies between 141 and 547 m) and its plane coordinates.
    const POINT middle = centreOf(controls.pane);
    send({mouseAt({middle.x - 5, middle.y}), mouseAt(middle)});
    std::string report;
    ASSERT_TRUE(waitUntil([&] {
        report = textOf(controls.cursor);
        return report.find(" m; ") != std::string::npos;
    })) << report;
    EXPECT_EQ(report.rfind("49.61", 0), 0u) << report;
    const std::optional<double> elevation = numberAfter(report, "E: ");
    ASSERT_TRUE(elevation) << report;
    EXPECT_GE(*elevation, 141);
    EXPECT_LE(*elevation, 547);
    const std::string plane = texts::fill(texts::kPlaneAtCursor, {"2", "@", "@"});
    EXPECT_NE(report.find(plane.substr(0, plane.find('@'))), std::string::npos) << report;

    // A drag of 100 pixels to the east moves the ground with it: the centre
    // goes 100 pixels' worth of metres west, the latitude stays.
    RECT paneRect{};
    GetClientRect(controls.pane, &paneRect);
    const WindowRect area = viewArea(paneRect.right, paneRect.bottom);
    send({mouseAt(middle, MOUSEEVENTF_LEFTDOWN), mouseAt({middle.x + 50, middle.y}),
          mouseAt({middle.x + 100, middle.y}), mouseAt({middle.x + 100, middle.y}, MOUSEEVENTF_LEFTUP)});
    const double metres = 100 * there.width / area.width;
    const double degrees = metres / (dem::primeVerticalRadius(there.latitude) * std::cos(there.latitude * dem::kRadiansPerDegree))
        / dem::kRadiansPerDegree;
    // The go-to bar follows the view; a pixel is 10 m here, so the input's
    // rounding to the screen's pixels is allowed for.
    const auto centreShown = [&] {
        const std::string shown = textOf(controls.centre);
        char* end = nullptr;
        const double latitude = std::strtod(shown.c_str(), &end);
        return std::pair{latitude, *end == ',' ? std::strtod(end + 1, nullptr) : 0.0};
    };
    EXPECT_TRUE(waitUntil([&] { return std::fabs(centreShown().second - (there.longitude - degrees)) < degrees / 50; }))
        << textOf(controls.centre) << " where the longitude " << there.longitude - degrees << " was expected";
    EXPECT_NEAR(centreShown().first, there.latitude, 1e-6);

    // A notch of the wheel away from the user zooms in by 1.25 about the
    // ground under the cursor.
    send({mouseAt(middle), mouseAt(middle, MOUSEEVENTF_WHEEL, WHEEL_DELTA)});
    EXPECT_TRUE(waitUntil([&] { return textOf(controls.widthStatus) == widthStatus({0, 0, 6400}); }))
        << textOf(controls.widthStatus);
    EXPECT_EQ(textOf(controls.width), "6400");

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.exitStatus(), DWORD{0});
}

// The File menu's "Open DEM location", from the keyboard: its prompt takes
// any path GDAL opens; a path that is none is named in a message box, and
// the terrain shown stays.
TEST_F(EarthViewer, OpensADemLocationTypedIntoItsPrompt)
{
    Viewer viewer(L"--world http://127.0.0.1:9", folder_);
    HWND window = viewer.window();
    ASSERT_TRUE(window);
    const Controls controls = controlsOf(window);
    // A click into the window, then Alt+F and the item's key.
    const auto prompt = [&] {
        HWND dialog = nullptr;
        for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
            click(controls.note);
            send({key(VK_MENU), key('F'), key('F', true), key(VK_MENU, true)});
            press('L');
            waitUntil(
                [&] {
                    dialog = FindWindowW(L"#32770", widen(texts::say(texts::kOpenLocationTitle)).c_str());
                    return dialog && IsWindowVisible(dialog);
                },
                3000);
            if (!dialog) {
                press(VK_ESCAPE);
                press(VK_ESCAPE);
            }
        }
        return dialog;
    };
    HWND dialog = prompt();
    ASSERT_TRUE(dialog);
    type(narrow(kSampleDem.wstring()));
    press(VK_RETURN);
    // Shown whole: its title and its view.
    EXPECT_TRUE(waitUntil([&] { return textOf(window) == texts::fill(texts::kWindowTitle, {"luxembourg-30s.tif"}); }))
        << textOf(window);
    EXPECT_TRUE(waitUntil([&] { return textOf(controls.pane).find(texts::say(texts::kPictureDrawn)) != std::string::npos; }));

    dialog = prompt();
    ASSERT_TRUE(dialog);
    type("Z:\\no\\such.tif");
    press(VK_RETURN);
    HWND box = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        box = FindWindowW(L"#32770", widen(texts::say(texts::kCannotOpenDem)).c_str());
        return box != nullptr;
    }));
    if (box) {
        // The box's text, beside its icon.
        std::string said;
        for (HWND label = FindWindowExW(box, nullptr, L"Static", nullptr); label;
             label = FindWindowExW(box, label, L"Static", nullptr))
            said += textOf(label);
        EXPECT_NE(said.find("such.tif"), std::string::npos) << said;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    EXPECT_EQ(textOf(window), texts::fill(texts::kWindowTitle, {"luxembourg-30s.tif"}));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.exitStatus(), DWORD{0});
}

TEST_F(EarthViewer, CommandLineErrorsEndWithStatusTwo)
{
    struct Case {
        const wchar_t* arguments;
        const char* says;
    };
    const Case cases[] = {
        {L"--view 49.7,6.1", "--view takes LAT,LON,WIDTH"},
        {L"--view 89.9,6.1,1000", "--view: "},
        {L"a.tif b.tif", "give at most one DEM"},
        {L"--cache-size lots --world", "--cache-size"},
        {L"--frobnicate", "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.arguments));
        const testing::ProcessRun run =
            testing::runProcess(L"\"" + kProgram.wstring() + L"\" " + c.arguments, folder_, 20000);
        EXPECT_EQ(run.status, DWORD{2});
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST_F(EarthViewer, WorldTerrainFromTheTileServerIsDrawnAndKeptInTheCache)
{
    const char* prefix = std::getenv("VORMELIN_TEST_WORLD");
    if (!prefix || !*prefix)
        GTEST_SKIP() << "VORMELIN_TEST_WORLD names no tile server (earth-viewer-world.sh starts one)";
    const fs::path cache = folder_ / "cache";
    Viewer viewer(L"--world " + widen(prefix) + L" --cache \"" + cache.wstring() + L"\" --view 49.5,6,20000", folder_);
    HWND window = viewer.window();
    ASSERT_TRUE(window);
    const Controls controls = controlsOf(window);
    ASSERT_TRUE(drawn(controls, {49.5, 6, 20000}));
    EXPECT_TRUE(IsWindowVisible(controls.credit));
    EXPECT_NE(textOf(controls.credit).find("COPERNICUS"), std::string::npos) << textOf(controls.credit);
    const Relief relief = reliefIn(controls.pane);
    EXPECT_GT(relief.terrainShare, 0.95);
    EXPECT_GT(relief.colours, 10u);  // the test tiles are smooth slopes
    screenshot(capture(window), "earth-viewer-world");
    std::size_t pieces = 0;
    for (const auto& entry : fs::recursive_directory_iterator(cache))
        pieces += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(pieces, 1u);  // the cache's mark and pieces of the tiles
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.exitStatus(), DWORD{0});
}

// The installer's test: the installed viewer started through its Start-menu
// shortcut as a user starts it, with no network to the world terrain, says
// so and names the sample DEM installed beside it.
TEST_F(EarthViewer, StartedFromItsShortcutWithoutNetworkItNamesTheInstalledSample)
{
    const wchar_t* shortcut = _wgetenv(L"VORMELIN_SHORTCUT");
    if (!shortcut || !*shortcut)
        GTEST_SKIP() << "VORMELIN_SHORTCUT names no installed shortcut (windows-installer.sh does)";
    // Nothing listens on the discard port of the loopback interface.
    SetEnvironmentVariableW(L"VORMELIN_WORLD_PREFIX", L"http://127.0.0.1:9");
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS;
    start.lpFile = shortcut;
    start.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExW(&start)) << GetLastError();
    if (start.hProcess)
        CloseHandle(start.hProcess);
    HWND window = nullptr;
    // Shown once its controls are made.
    ASSERT_TRUE(waitUntil([&] {
        window = FindWindowExW(nullptr, nullptr, kViewerWindowClass, nullptr);
        return window && IsWindowVisible(window);
    }));
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    const Controls controls = controlsOf(window);
    const std::string sample = narrow((kProgram.parent_path().parent_path() / "data" / "luxembourg-30s.tif").wstring());
    EXPECT_TRUE(waitUntil([&] { return textOf(controls.note).find(sample) != std::string::npos; }))
        << textOf(controls.note) << " names no " << sample;
    EXPECT_NE(textOf(controls.note).find("127.0.0.1:9"), std::string::npos) << textOf(controls.note);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    EXPECT_EQ(status, DWORD{0});
    CloseHandle(process);
}

}  // namespace
}  // namespace vormelin
