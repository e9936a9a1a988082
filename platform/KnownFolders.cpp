/*
 * Works out the user's folders from environment variables, the password database and
 * user-dirs.dirs, with fixed fallbacks. Nothing is cached, so each call sees the environment and
 * the file as they are then. Paths are only composed: no folder is created or checked for
 * existence.
 */
#include "platform/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace DVPlatform {

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The entry belongs to the C library; the returned path holds its own copy of the text.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

namespace {

std::filesystem::path XdgBase(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    return HomeFolder() / fallback;
}

// One value of user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::filesystem::path UserDirsValue(const std::string& key)
{
    std::ifstream in(RoamingAppDataFolder() / "user-dirs.dirs");
    std::string line;
    for (int lines = 0; lines < 1000 && std::getline(in, line); ++lines) {
        // Matching at position 0 with the equals sign passes over comment lines and longer keys
        // that begin with the same text.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With a home of /home/u, "$HOME/Papers" loses its first five characters and becomes
        // /home/u/Papers.
        if (value.rfind("$HOME", 0) == 0)
            return HomeFolder().string() + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

}  // namespace

std::filesystem::path LocalAppDataFolder()
{
    return XdgBase("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path RoamingAppDataFolder()
{
    return XdgBase("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path DocumentsFolder()
{
    std::filesystem::path documents = UserDirsValue("XDG_DOCUMENTS_DIR");
    return documents.empty() ? HomeFolder() / "Documents" : documents;
}

std::filesystem::path AutostartFolder()
{
    return RoamingAppDataFolder() / "autostart";
}

}  // namespace DVPlatform
