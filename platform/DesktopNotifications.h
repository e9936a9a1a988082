// Desktop messages through the freedesktop notification service on the session bus, where a
// notification daemon runs; the tray's own balloon is the fallback.
#pragma once

#include <string>

namespace DVPlatform {

// True when the service took the message.
bool SendDesktopNotification(const std::string& appName, const std::string& title, const std::string& body,
                             int timeoutMs);

}  // namespace DVPlatform
