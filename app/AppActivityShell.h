// The application object as the activity centre's shell: tray list, main window, workflow stack,
// QML loading and the announcement of the application's end.
#pragma once

#include <memory>

#include "ui/workflows/ActivityShell.h"

namespace VMRAppCommon {

class VMRApp;

std::shared_ptr<IActivityShell> MakeAppActivityShell(VMRApp* application);

}  // namespace VMRAppCommon
