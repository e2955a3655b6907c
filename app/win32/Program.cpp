#include "app/win32/Program.h"

namespace vormelin::win32 {

int runVormelin(Services& services)
{
    ReleaseEarthHandlesAtEnd release(services.handles);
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
