// What the PST and MAPI forms of an archive contact share: the properties read straight from the
// contact's elements, the e-mail slots, and the lines of the body for what has no property of its
// own. One table, so that the two forms of one contact agree property by property.
#pragma once

#include <cstdint>
#include <string>

#include "sources/olm/OLMContact.h"
#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneStringUtilities {
class TextWriter;
}

namespace DraveneMIMEEngineCommon::olmcontact {

// PSETID_Address and PS_PUBLIC_STRINGS as their stored bytes.
inline constexpr OLMPropertySet kAddressSet {0x04, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

inline constexpr uint32_t kMessageClass = 0x001A001F;
inline constexpr uint32_t kMessageFlags = 0x0E070003;
inline constexpr uint32_t kDisplayName = 0x3001001F;
inline constexpr uint32_t kBody = 0x1000001F;
inline constexpr uint32_t kChildren = 0x3A58101F;
inline constexpr uint16_t kFileUnder = 0x8005;
inline constexpr uint16_t kHasPicture = 0x8015;
inline constexpr uint16_t kInstantMessaging = 0x8062;

// The plain string properties, in their order; the element is the contact's for the tag.
inline constexpr uint32_t kStringTags[] {
    0x3A11001F, 0x3A06001F, 0x3A44001F, 0x3A45001F, 0x3A05001F, 0x0037001F, 0x3001001F, 0x3A4F001F,
    0x3A5D001F, 0x3A59001F, 0x3A5C001F, 0x3A5B001F, 0x3A5A001F, 0x3A29001F, 0x3A27001F, 0x3A28001F,
    0x3A2A001F, 0x3A26001F, 0x3A16001F, 0x3A18001F, 0x3A17001F, 0x3A46001F, 0x3A1A001F, 0x3A09001F,
    0x3A2F001F, 0x3A1C001F, 0x3A21001F, 0x3A25001F, 0x3A08001F, 0x3A1B001F, 0x3A24001F, 0x3A50001F,
    0x3A51001F, 0x3A43001F, 0x3A48001F, 0x3A2E001F, 0x3A19001F};
// The work address as named properties of PSETID_Address.
inline constexpr uint16_t kWorkAddressIds[] {0x8045, 0x8046, 0x8047, 0x8048, 0x8049};
// Birthday and wedding anniversary.
inline constexpr uint32_t kTimeTags[] {0x3A420040, 0x3A410040};

// The e-mail slots of the work, home and other kinds: address, display name, type, entry id.
struct EmailSlot {
    uint16_t address, displayName, addressType, entryId;
    const char16_t* overflowLabel;
};
inline constexpr EmailSlot kEmailSlots[] {
    {0x8083, 0x8084, 0x8082, 0x8085, u"Business Email Address : "},
    {0x8093, 0x8094, 0x8092, 0x8095, u"Home Email Address : "},
    {0x80A3, 0x80A4, 0x80A2, 0x80A5, u"Other Email Address : "},
};

// A date as "yyyy-MM-dd" of its UTC day.
std::string DateText(int64_t unixSeconds);
// The same text appended to `out`.
void AppendDateText(std::string& out, int64_t unixSeconds);
void AppendDateText(DraveneStringUtilities::TextWriter& out, int64_t unixSeconds);

// The body lines of the extra fields, custom dates and custom phones, each ended by CR LF.
std::u16string OverflowLines(OLMContact& contact);

// The body: the plain notes, then the separator and the overflow lines when there are any.
std::u16string BodyText(OLMContact& contact, const std::u16string& overflow);

// The display name and address an e-mail slot's one-off entry id carries: both trimmed, the
// address standing in for an empty name.
void EntryIdNameAndAddress(const std::u16string& displayName, const std::u16string& address, std::u16string& name,
                           std::u16string& trimmedAddress);

}  // namespace DraveneMIMEEngineCommon::olmcontact
