// The values of one IMAPIProp::GetProps call, read by tag. A property the object lacks comes back
// as a PT_ERROR entry and reads here as absent, as does one whose value is malformed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"
#include "platform/mapi/MAPIMemory.h"

namespace DraveneMIMEEngineCommon {

class MAPIPropValues {
public:
    // False when the call failed or gave no values; everything then reads as absent.
    bool Read(IMAPIProp* object, std::initializer_list<ULONG> tags, ULONG flags);

    bool Has(ULONG tag) const { return Find(tag) != nullptr; }
    std::optional<std::u16string> Text(ULONG tag) const;
    std::optional<int32_t> Long(ULONG tag) const;
    // A PT_SYSTIME value as the 64-bit FILETIME.
    std::optional<uint64_t> FileTime(ULONG tag) const;
    // Null when absent; otherwise the bytes, valid while this object lives.
    const SBinary* Binary(ULONG tag) const;

private:
    const SPropValue* Find(ULONG tag) const;

    DVPlatform::MAPIBufferPtr<SPropValue> values_;
    ULONG count_ = 0;
};

// The upper-case hexadecimal text of the bytes; empty for none.
std::string MAPIBytesToHex(const SBinary& bytes);

// Unix seconds of a 64-bit FILETIME.
int64_t MAPIFileTimeToUnix(uint64_t fileTime);

// Whole texts compared with each character upper-cased through the locale's character type facet,
// as MAPI's classes and address types are.
bool MAPITextEqualsIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace DraveneMIMEEngineCommon
