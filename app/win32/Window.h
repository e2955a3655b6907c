// The Win32 form of a window definition: a top-level window of the
// definition's client size at the definition's position, with every control
// created as a child at its pixel rectangle, in its font and colour, named
// (by its control ID) after its place in the definition. One window class
// serves every window; each instance dispatches its own messages.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/WindowDefinition.h"
#include "desktop/WindowPort.h"

namespace vormelin::win32 {

// The window class of every window of the program.
inline constexpr const wchar_t* kWindowClass = L"VormelinWindow";

// The control ID of the control at index in its window's definition.
inline constexpr int kFirstControlId = 1000;
constexpr int controlId(std::size_t index) noexcept
{
    return kFirstControlId + static_cast<int>(index);
}

// Loads the common controls (list view, progress bar) in the themed look of
// the manifest; the windows call it with 1 where the program switches the
// theme on.
void enableVisualTheme(int on);

class Window : private WindowPort, private ControlAccess {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND handle() const noexcept { return window_; }
    bool alive() const noexcept { return window_ != nullptr; }

    // Shows the window and runs a message loop of its own until it is
    // destroyed; owner takes no input meanwhile.
    void runModal();

    WindowPort& port() noexcept { return *this; }
    ControlAccess& controls() noexcept { return *this; }

protected:
    // Creates the window of definition, owned by owner (none for the start
    // window), and its controls. Modal windows disable their owner while
    // they run.
    Window(const WindowDefinition& definition, HWND owner);

    // The control of definition.
    HWND control(const ControlDefinition& control) const;

    // A push button was clicked.
    virtual void clicked(HWND /*button*/) {}
    // WM_NOTIFY from a control; true when handled, with result set.
    virtual bool notified(const NMHDR& /*header*/, LRESULT& /*result*/) { return false; }
    // The window is being destroyed.
    virtual void destroying() {}
    // The close box was clicked: the window closes unless this says no.
    virtual bool mayClose() { return true; }
    // A command of the window's system menu (the low four bits cleared);
    // true when it was the window's own.
    virtual bool systemCommand(int /*command*/) { return false; }

    void destroy();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT controlColour(HDC dc, HWND control, bool edit);
    HFONT font(FontRole role);

    // WindowPort
    std::optional<std::string> chooseFile(FileDialogMode mode, std::string_view proposal,
                                          std::string_view filter) override;
    void showFailure(std::string_view message) override;
    int ask(const Question& question) override;
    void showNote(std::string_view note) override;
    void beginBusy() override;
    void endBusy() override;
    void closeWindow() override { destroy(); }
    void setTitle(std::string_view title) override;

    // ControlAccess
    std::string text(const ControlDefinition& control) const override;
    void setText(const ControlDefinition& control, std::string_view text) override;
    bool checked(const ControlDefinition& control) const override;
    void setChecked(const ControlDefinition& control, bool checked) override;
    int choice(const ControlDefinition& control) const override;
    void setChoice(const ControlDefinition& control, int index) override;
    void setEnabled(const ControlDefinition& control, bool enabled) override;

    const WindowDefinition& definition_;
    HWND owner_;
    HWND window_ = nullptr;
    std::vector<HWND> controls_;
    std::map<FontRole, HFONT> fonts_;
    std::wstring title_;   // the window's own title, without a note
    bool noting_ = false;  // a note shows after it
};

}  // namespace vormelin::win32
