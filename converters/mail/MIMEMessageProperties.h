// The properties a MIME message's header fields become in an Outlook message, written down once
// for the converters into PST messages and into MAPI messages, so that both give a message the
// same properties: the header table, the date, priority, importance and read-mark readings, the
// address properties and the Reply-To entry list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pst/messaging/Guid.h"

namespace DraveneMIMEEngineCommon::mimeprops {

// Header fields copied as text (lower-case name → PT_UNICODE tag). "content-type" goes to the
// named property of kInternetHeaders instead (kContentTypeName).
struct TextHeader {
    const char* name;
    uint32_t tag;
};
inline constexpr TextHeader kTextHeaders[] = {
    {"return-path", 0x1046001F},  // PidTagOriginalMessageId
    {"subject", 0x0037001F},      // PidTagSubject
    {"message-id", 0x1035001F},   // PidTagInternetMessageId
    {"in-reply-to", 0x1042001F},  // PidTagInReplyToId
    {"references", 0x1039001F},   // PidTagInternetReferences
};
// 0 when the header is not copied as text.
uint32_t TextHeaderTag(const std::string& lowerName);

inline constexpr pstsdk::guid kInternetHeaders{0x00020386, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr pstsdk::guid kCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr char16_t kContentTypeName[] = u"content-type";

inline constexpr uint32_t kTagMessageClass = 0x001A001F;
inline constexpr uint32_t kTagClientSubmitTime = 0x00390040;
inline constexpr uint32_t kTagLastModificationTime = 0x30080040;
inline constexpr uint32_t kTagMessageDeliveryTime = 0x0E060040;
inline constexpr uint32_t kTagPriority = 0x00260003;
inline constexpr uint32_t kTagImportance = 0x00170003;
inline constexpr uint32_t kTagMessageFlags = 0x0E070003;
inline constexpr uint32_t kTagTransportHeaders = 0x007D001F;
inline constexpr uint32_t kTagBody = 0x1000001F;
inline constexpr uint32_t kTagHtml = 0x10130102;
inline constexpr uint32_t kTagInternetCodepage = 0x3FDE0003;
inline constexpr uint32_t kTagRtfInSync = 0x0E1F000B;
inline constexpr uint32_t kTagDisplayTo = 0x0E04001F;
inline constexpr uint32_t kTagDisplayCc = 0x0E03001F;
inline constexpr uint32_t kTagDisplayBcc = 0x0E02001F;
inline constexpr uint32_t kTagReplyRecipientNames = 0x0050001F;
inline constexpr uint32_t kTagReplyRecipientAddresses = 0x3FFC001F;
inline constexpr uint32_t kTagReplyRecipientEntries = 0x004F0102;
inline constexpr int32_t kInternetCodepageUTF8 = 65001;

// PidLidSideEffects and PidLidCurrentVersion of PSETID_Common, with their values.
inline constexpr uint16_t kLidSideEffects = 0x8510;
inline constexpr int32_t kSideEffects = 0x00004000;
inline constexpr uint16_t kLidCurrentVersion = 0x8552;
inline constexpr int32_t kCurrentVersion = 146131;

// The four properties of one address: entry id, name, address type ("SMTP"), address.
struct AddressTags {
    const char* header;
    uint32_t entryId;
    uint32_t name;
    uint32_t addressType;
    uint32_t address;
};
inline constexpr AddressTags kFromTags{"From", 0x00410102, 0x0042001F, 0x0064001F, 0x0065001F};
inline constexpr AddressTags kSenderTags{"Sender", 0x0C190102, 0x0C1A001F, 0x0C1E001F, 0x0C1F001F};
inline constexpr AddressTags kDeliveredToTags{"Delivered-To", 0x003F0102, 0x0040001F, 0x0075001F, 0x0076001F};
inline constexpr char16_t kAddressType[] = u"SMTP";

// Recipient types of the To, Cc and Bcc lists.
inline constexpr int32_t kRecipientTo = 1;
inline constexpr int32_t kRecipientCc = 2;
inline constexpr int32_t kRecipientBcc = 3;

// "urgent" 1, "non-urgent" -1, else 0; whole value, any letter case.
int32_t PriorityFromHeader(const std::string& value);
// "high" 2, "low" 0, else 1; whole value, any letter case.
int32_t ImportanceFromHeader(const std::string& value);
// The read mark of an X-Mozilla-Status value: its bit 0 (hexadecimal; no number reads as 0).
int32_t MessageFlagsFromMozillaStatus(const std::string& value);

// Header text as a property stores it: UTF-8 stays, raw 8-bit text of old mailers is read as the
// Western Windows code page instead of turning into replacement characters.
std::u16string HeaderText(const std::string& text);

// Unix seconds of a date header value; none when it does not decode.
std::optional<int64_t> DecodeHeaderDate(const std::string& value);
// The date of a Received value: the text after its last ';'.
std::optional<int64_t> DecodeReceivedDate(const std::string& value);

// A FlatEntryList of the entry ids: count, byte count, then each id with its 32-bit size and
// padded to a multiple of 4; all little-endian.
std::vector<uint8_t> BuildFlatEntryList(const std::vector<std::vector<uint8_t>>& entryIds);

}  // namespace DraveneMIMEEngineCommon::mimeprops
