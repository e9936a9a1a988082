// Where the add-backup workflow finds a mail client's profiles: the folder that holds its
// "profiles.ini", the profiles listed there, and whether a folder the user picked is a portable
// Thunderbird profile.
#pragma once

#include <string>
#include <vector>

#include "sources/thunderbird/profiles/MozillaProfiles.h"

namespace VMRAppCommon {

enum class MozillaClient { Thunderbird, Postbox };

// The folder holding the client's "profiles.ini", empty when there is none: for Thunderbird the
// first of its roots under the home folder; for Postbox "PostboxApp", then "Postbox", each looked
// for under the roaming, then the local application-data folder.
std::u16string FindMozillaProfileRoot(MozillaClient client, const std::u16string& homeFolder);

// The profiles of root/"profiles.ini" in file order; false when the file cannot be read.
bool ReadMozillaProfiles(const std::u16string& root,
                         std::vector<DraveneMIMEEngineCommon::MozillaProfileEntry>& profiles);

// A folder qualifies as a portable Thunderbird profile when it holds "prefs.js" and a folder
// cache ("folderCache.json", "panacea.dat") or a mail directory.
bool IsPortableThunderbirdProfile(const std::u16string& folder);

}  // namespace VMRAppCommon
