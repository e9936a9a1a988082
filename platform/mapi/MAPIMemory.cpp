#include "platform/mapi/MAPIMemory.h"

#include <cstring>

namespace DVPlatform {

MAPIEntryInfo::MAPIEntryInfo(const MAPIEntryInfo& other)
{
    *this = other;
}

MAPIEntryInfo& MAPIEntryInfo::operator=(const MAPIEntryInfo& other)
{
    if (this == &other)
        return *this;
    displayName = other.displayName;
    emailAddress = other.emailAddress;
    addressType = other.addressType;
    AdoptEntryId(0, nullptr);
    if (other.entryIdSize == 0 || !other.entryId)
        return *this;
    void* copy = nullptr;
    // A failed allocation leaves the record without an entry id rather than with a count that
    // promises bytes it does not hold.
    if (Mapi().MAPIAllocateBuffer(other.entryIdSize, &copy) != S_OK || !copy)
        return *this;
    std::memcpy(copy, other.entryId, other.entryIdSize);
    AdoptEntryId(other.entryIdSize, static_cast<BYTE*>(copy));
    return *this;
}

MAPIEntryInfo::~MAPIEntryInfo()
{
    AdoptEntryId(0, nullptr);
}

void MAPIEntryInfo::AdoptEntryId(ULONG size, BYTE* bytes)
{
    if (entryId && entryId != bytes)
        Mapi().MAPIFreeBuffer(entryId);
    entryIdSize = bytes ? size : 0;
    entryId = bytes;
}

}  // namespace DVPlatform
