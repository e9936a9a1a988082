// Hands a local file or folder to the desktop's default handler (xdg-open), as the shell's "open"
// verb does; the handler runs on its own and is reaped in the background.
#pragma once

#include <string>

namespace DVPlatform {

// False when the handler could not be started.
bool OpenWithDesktopHandler(const std::string& hostPath);

}  // namespace DVPlatform
