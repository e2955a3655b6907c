// The Win32 program's run: start-up, the message loop until MainWindow is
// destroyed, and the release of the terrain references at the end.
#pragma once

#include "app/win32/Windows.h"

namespace vormelin::win32 {

// Shows MainWindow, runs the message loop until it is destroyed ("退出" or its
// close box), then releases services.handles: the last terrain point first,
// then the application object. Returns the loop's exit code.
int runVormelin(Services& services);

}  // namespace vormelin::win32
