// The user's known folders on this host, as the XDG base-directory rules name them.
#pragma once

#include <filesystem>

namespace DVPlatform {

// The user's home: $HOME, else the password database's entry, else "/".
std::filesystem::path HomeFolder();

// Per-user, non-roaming application data: $XDG_DATA_HOME, or ~/.local/share when unset or relative.
std::filesystem::path LocalAppDataFolder();
// Settings that follow the user: $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path RoamingAppDataFolder();
// The user's documents: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents.
std::filesystem::path DocumentsFolder();
// Where the desktop looks for programs to start at log-on: <config>/autostart.
std::filesystem::path AutostartFolder();

}  // namespace DVPlatform
