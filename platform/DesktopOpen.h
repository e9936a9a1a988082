// Hands a local file or folder to the desktop's default handler (xdg-open), as the shell's "open"
// verb does; the handler runs on its own and is reaped in the background.
#pragma once

#include <functional>
#include <string>

namespace DVPlatform {

// False when the handler could not be started. `finished`, when given, is called on the reaping
// thread once the handler has ended: true when it opened the file (exit status 0), false when it
// could not (no program for the type, or the program failed).
bool OpenWithDesktopHandler(const std::string& hostPath, std::function<void(bool opened)> finished = nullptr);

}  // namespace DVPlatform
