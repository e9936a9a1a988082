// The MAPI profiles of this user, each with an id that survives a rename, and the logon to one by
// that id. A backup of an Outlook profile keeps the id to find its profile again.
#pragma once

#include <string>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

struct MAPIProfileInfo {
    std::u16string name;
    // The upper-case hexadecimal text of the search key of the profile's own section.
    std::string id;
    bool isDefault = false;
};

// Appends one record per profile whose id can be read, in the order of the profile table. A
// profile that cannot be administered is left out; the others are still listed.
void EnumerateProfiles(std::vector<MAPIProfileInfo>& profiles);

// Logs on to the first profile whose id equals `id` exactly; null when no profile has that id or
// every logon to one failed. The session belongs to the caller.
IMAPISession* LogonToProfileById(const std::string& id);

}  // namespace DraveneMIMEEngineCommon
