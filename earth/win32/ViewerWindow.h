// The main window of vormelin-earth.exe, as native Win32 windows: the
// relief (TerrainPane), a File, a View and a Help menu, the framing bar (go
// to a centre and width, preview a sampling grid), the grid preview's note
// and the data's credit beneath the relief, and the status line with notes,
// the view's centre and width and the elevation under the cursor; the same
// as the Qt form's EarthWindow, from the same toolkit-free state.
//
// Its controls carry the IDs below, for tests and accessibility tools.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "earth/viewer/ViewerState.h"
#include "earth/win32/TerrainPane.h"

namespace vormelin::earth::win32 {

inline constexpr const wchar_t* kViewerWindowClass = L"VormelinEarthWindow";

enum ControlId : int {
    kPaneId = 100,
    kCentreFieldId,
    kWidthFieldId,
    kGoButtonId,
    kGridChoiceId,
    kGridNoteId,
    kCreditId,
    kNoteId,
    kCentreStatusId,
    kWidthStatusId,
    kCursorReportId,
};

class ViewerWindow {
public:
    explicit ViewerWindow(ViewerState& state);
    ~ViewerWindow();
    ViewerWindow(const ViewerWindow&) = delete;
    ViewerWindow& operator=(const ViewerWindow&) = delete;

    HWND handle() const noexcept { return window_; }
    void show(int how);
    // Runs the message loop until the window is closed; the exit status.
    int run();

    // Shows a message in the status line until the next one.
    void showNote(const std::string& text);

    // What the state says changed (the form's ViewerState forwards it).
    void stateChanged(ViewerState::Change change);
    void openFinished(bool opened, const std::string& message);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void createMenu();
    void layout();
    int statusWidth(const std::wstring& text) const;
    void command(int id);
    void goTo();
    void follow();
    void showView();
    void updateNotes();
    void setText(int id, const std::string& text);
    void setTip(HWND control, const std::wstring& text);
    void openFile();
    void openLocation();
    void openPath(const std::string& path);
    void openWorldTerrain();
    void showAbout();
    void toggle(int id);

    ViewerState& state_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HMENU menu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HWND tips_ = nullptr;
    std::unique_ptr<TerrainPane> pane_;
    std::string note_;         // set by showNote
    std::string pictureNote_;  // how the picture comes on
    std::string gridNote_;
    std::string credit_;
};

}  // namespace vormelin::earth::win32
