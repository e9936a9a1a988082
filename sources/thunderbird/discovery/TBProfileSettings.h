// What the store reads of a profile's "prefs.js": the server settings and the local-folders
// directory, and from them the folder the profile occupied when the client wrote them.
#pragma once

#include <map>
#include <string>

namespace DraveneMIMEEngineCommon {

struct TBProfileSettings {
    // Server id (such as server1) to its settings by name; later lines overwrite earlier ones.
    std::map<std::string, std::map<std::string, std::string>> servers;
    std::string rootDirectory;  // "mail.root.none"
    std::string rootRelative;   // "mail.root.none-rel", kept only when it begins with "[ProfD]"
};

// Reads the setting lines of "prefs.js"; an unreadable file gives no settings.
TBProfileSettings ReadTBProfileSettings(const std::u16string& prefsPath);
// One line into the settings (ignored unless it is a setting the store uses).
void AddTBProfileSetting(TBProfileSettings& settings, const std::string& line);

// The profile folder as the client knew it (UTF-8, backslash pairs folded), from the
// "mail.root.none" pair or the first server whose directory pair fits; the recorded tail may use
// "/" where the absolute value has "\". Empty when nothing fits.
std::string RecordedProfileDirectory(const TBProfileSettings& settings);
// Whether any directory setting is profile-relative ("[ProfD]...").
bool HasProfileRelativeDirectory(const TBProfileSettings& settings);

}  // namespace DraveneMIMEEngineCommon
