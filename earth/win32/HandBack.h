// The Win32 form's way back to the window's thread (the HandBack of
// earth/viewer/Worker.h): a functor posted from any thread to a
// message-only window of that thread, which runs it there. A functor posted
// after the window is gone, or still waiting when it goes, is dropped
// unrun.
#pragma once

#include <windows.h>

#include <functional>

namespace vormelin::earth::win32 {

class HandBackWindow {
public:
    // On the window's thread.
    HandBackWindow();
    ~HandBackWindow();
    HandBackWindow(const HandBackWindow&) = delete;
    HandBackWindow& operator=(const HandBackWindow&) = delete;

    // From any thread.
    void post(std::function<void()> functor) const;
    std::function<void(std::function<void()>)> handBack() const;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

}  // namespace vormelin::earth::win32
