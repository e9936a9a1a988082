// Completing a display name and an e-mail address from each other.
#pragma once

#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Afterwards both are non-empty: a missing name becomes the address (or "-"), a missing address
// the first address found in the name when `search` is set, else the name.
void NormalizeMIMENameAndAddress(std::u16string& name, std::u16string& address, bool search);

// Appends every e-mail address in the text, in order of appearance. Always true.
bool ExtractEmailAddresses(std::u16string text, std::vector<std::u16string>& addresses);

}  // namespace DraveneMIMEEngineCommon
