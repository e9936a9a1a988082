// The modal window through which start-up reports a fatal condition.
#pragma once

#include <string>

namespace VMRAppCommon {

// Ends the splash, shows the message with an "Ok" action and returns once the window is hidden.
// Called from the start-up thread only: it blocks until the GUI thread hides the window.
void ShowInitializationError(const std::string& message);

}  // namespace VMRAppCommon
