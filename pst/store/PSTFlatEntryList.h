// The reply-to list of a PST message (PidTagReplyRecipientEntries): a FlatEntryList of one-off
// entry identifiers with UTF-16 strings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {

// (display name, address) of each entry that carries at least three strings, in list order. The
// value comes from the file: entries shorter than their 24-byte head are skipped, the walk stops
// at the first entry that runs past the value, and no byte outside the value is read.
std::vector<std::pair<std::u16string, std::u16string>> ParsePSTFlatEntryList(const std::vector<uint8_t>& value);

}  // namespace DraveneMIMEEngineCommon
