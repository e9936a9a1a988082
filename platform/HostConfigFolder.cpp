#include "platform/HostConfigFolder.h"

#include "platform/KnownFolders.h"
#include "platform/LocalFileOps.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace DVPlatform {

std::filesystem::path HostConfigFolder()
{
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/')
        base = xdg;
    else
        base = HomeFolder() / ".config";
    return base / "Velmoor";
}

bool EnsureHostConfigFolder()
{
    const std::filesystem::path folder = HostConfigFolder();
    std::error_code ec;
    CreatePrivateFolderTree(folder.string(), ec);
    if (ec)
        return false;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Ours and anything but 0700 (more open, or left unwritable by an earlier umask): set it.
    if (info.st_uid == getuid() && (info.st_mode & 07777) != 0700)
        chmod(folder.c_str(), 0700);
    return true;
}

}  // namespace DVPlatform
