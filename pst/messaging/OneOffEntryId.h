// One-off entry ids: the address-book entry id of a recipient who is in no address book, in its
// Unicode form (flags, the one-off provider's UID, version, a flag word, then the display name,
// address type and e-mail address, each UTF-16LE with its terminator).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WideString.h"

namespace pstsdk {

std::vector<uint8_t> MakeOneOffEntryId(const DVWString& displayName, const DVWString& addressType,
                                       const DVWString& emailAddress);

// One address as the MIME converters collect it.
struct OneOffRecipient {
    std::vector<uint8_t> entryId;
    DVWString displayName;
    DVWString emailAddress;
    DVWString addressType;

    // Appends the entry id of the three strings to entryId.
    void BuildEntryId();
};

}  // namespace pstsdk
