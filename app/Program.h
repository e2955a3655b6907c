// The program's run: the start window, the message loop until that window is
// destroyed, and the release of the terrain service's references at the end.
#pragma once

#include "app/AppServices.h"

namespace vormelin {

// Needs a QApplication. Shows MainWindow, runs the message loop until it is
// destroyed ("退出" or its close box), then releases services.handles: the
// last terrain point first, then the application object. Returns the loop's
// exit code.
int runVormelin(AppServices& services);

}  // namespace vormelin
