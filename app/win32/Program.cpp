#include "app/win32/Program.h"

namespace vormelin::win32 {

namespace {

// Runs at the end of the program however the loop was left.
class ReleaseAtEnd {
public:
    explicit ReleaseAtEnd(EarthHandles& handles) noexcept : handles_(handles) {}
    ~ReleaseAtEnd() { releaseEarthHandles(handles_); }
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;

private:
    EarthHandles& handles_;
};

}  // namespace

int runVormelin(Services& services)
{
    ReleaseAtEnd release(services.handles);
    MainWindow window(services);
    window.show();
    MSG message;
    int code = 0;
    while (window.alive()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            code = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        if (!IsDialogMessageW(window.handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return code;
}

}  // namespace vormelin::win32
