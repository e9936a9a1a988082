// How a mailbox URL of the Envelope Index names the mailbox's directory below the Apple Mail data
// folder: the URL is percent-decoded, rewritten by its scheme and the mail-data version, and split
// into path elements. No element can leave the data folder: ".." and elements holding a separator
// (or a NUL) refuse the whole URL.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

struct AppleMailboxPath {
    // The directory elements, the first one looked for inside the layout folder.
    std::vector<std::u16string> elements;
    // Appended with a dot to a mailbox directory that is not there without it.
    std::u16string extension = u"mbox";
    // "V<version>" from version 2 on, else empty.
    std::u16string layoutFolder;
    // A local mailbox ("local" scheme) from version 3 on: its account folder gets the "On My Mac"
    // name (and, for version 3, may still lie in "V2").
    bool local = false;
};

// False when the URL names no directory (empty, an account missing from the account map, no
// account part or path, or an element that would leave the data folder).
bool MapMailboxURL(const std::string& url, int version, const std::map<std::u16string, std::u16string>& accountFolders,
                   AppleMailboxPath& out);

// One path element as it may be joined below the data folder: not empty, not "." or "..", and
// holding no "/", "\" or NUL.
bool IsSafePathElement(const std::u16string& element);

}  // namespace DraveneMIMEEngineCommon
