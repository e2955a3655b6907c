#include "earth/win32/HandBack.h"

#include <memory>
#include <stdexcept>

namespace vormelin::earth::win32 {
namespace {

constexpr UINT kRunMessage = WM_APP + 1;
constexpr const wchar_t* kClass = L"VormelinEarthHandBack";

}  // namespace

HandBackWindow::HandBackWindow()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassExW(&windowClass);
    window_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window_)
        throw std::runtime_error("cannot create the viewer's message window (CreateWindowExW failed)");
}

HandBackWindow::~HandBackWindow()
{
    // What is still waiting is dropped, unrun.
    MSG message;
    while (PeekMessageW(&message, window_, kRunMessage, kRunMessage, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    DestroyWindow(window_);
}

void HandBackWindow::post(std::function<void()> functor) const
{
    auto held = std::make_unique<std::function<void()>>(std::move(functor));
    if (PostMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(held.get())))
        held.release();
}

std::function<void(std::function<void()>)> HandBackWindow::handBack() const
{
    return [this](std::function<void()> functor) { post(std::move(functor)); };
}

LRESULT CALLBACK HandBackWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunMessage) {
        std::unique_ptr<std::function<void()>> functor(reinterpret_cast<std::function<void()>*>(lParam));
        if (*functor)
            (*functor)();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vormelin::earth::win32
