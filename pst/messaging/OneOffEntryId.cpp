/*
 * Builds the binary entry id for a recipient given by three strings: a fixed 24-byte header, then
 * the strings in a set order. The strings carry no lengths, so a reader finds each one by the
 * terminator before it.
 */
#include "pst/messaging/OneOffEntryId.h"

#include <algorithm>
#include <iterator>

namespace pstsdk {

namespace {

constexpr uint8_t kOneOffProviderUid[16] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                            0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
// MAPI_UNICODE in the one-off flag word: the strings are UTF-16.
constexpr uint16_t kUnicodeStrings = 0x8000;

// Empty text still writes its two zero bytes, which keeps the later strings in their places.
void AppendTerminated(std::vector<uint8_t>& out, const DVWString& text)
{
    for (const char16_t unit : text) {
        out.push_back(uint8_t(unit & 0xFF));
        out.push_back(uint8_t(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> MakeOneOffEntryId(const DVWString& displayName, const DVWString& addressType,
                                       const DVWString& emailAddress)
{
    // The first four bytes stay zero as the flags; the UID fills bytes 4 to 19.
    std::vector<uint8_t> id(4 + sizeof kOneOffProviderUid, 0);
    std::copy(std::begin(kOneOffProviderUid), std::end(kOneOffProviderUid), id.begin() + 4);
    id.push_back(0);
    id.push_back(0);
    id.push_back(uint8_t(kUnicodeStrings & 0xFF));
    id.push_back(uint8_t(kUnicodeStrings >> 8));
    AppendTerminated(id, displayName);
    AppendTerminated(id, addressType);
    AppendTerminated(id, emailAddress);
    return id;
}

void OneOffRecipient::BuildEntryId()
{
    const std::vector<uint8_t> id = MakeOneOffEntryId(displayName, addressType, emailAddress);
    // Bytes already in entryId stay in front.
    entryId.insert(entryId.end(), id.begin(), id.end());
}

}  // namespace pstsdk
