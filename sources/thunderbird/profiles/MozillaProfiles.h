// The profiles listed in a Thunderbird or Postbox "profiles.ini", and the places on this host
// where the clients keep that file.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// One profile section as read. Path keeps the separators of the file ("/" on this host).
struct MozillaProfileEntry {
    std::string Name;
    std::string Path;
    bool Default = false;
    bool IsRelative = false;
};

// Appends the profiles of the file whose folder holds mail-client data ("panacea.dat",
// "prefs.js", "ImapMail" or "Mail"). `folder` holds the file and is the base of relative paths.
// A failed existence test other than "not there" is thrown as std::filesystem::filesystem_error;
// the records appended before it stay.
void FindMozillaProfiles(std::istream& input, std::vector<MozillaProfileEntry>& profiles,
                         const std::u16string& folder);

// The profile folder a record names: under `folder` when relative, else its path.
std::u16string MozillaProfileFolder(const MozillaProfileEntry& entry, const std::u16string& folder);

// Folders that may hold Thunderbird's "profiles.ini" on this host, most likely first: the home
// folder's ".thunderbird", then the Flatpak and the Snap locations.
std::vector<std::u16string> MozillaProfileRoots(const std::u16string& homeFolder);

}  // namespace DraveneMIMEEngineCommon
