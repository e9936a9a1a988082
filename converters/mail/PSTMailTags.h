// Property tags of PST messages and attachments the mail converter reads, and the two reads
// every part of it makes: text of a property that may be absent, and a value as a header word.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/EncodedWords.h"
#include "platform/WideString.h"
#include "pst/ltp/PropertyObject.h"

namespace DraveneMIMEEngineCommon::PSTMailTags {

inline constexpr uint32_t kReturnPath = 0x1046001F;
inline constexpr uint32_t kSentRepresentingName = 0x0042001F;
inline constexpr uint32_t kSentRepresentingAddress = 0x0065001F;
inline constexpr uint32_t kSentRepresentingType = 0x0064001F;
inline constexpr uint32_t kSentRepresentingSmtp = 0x5D02001F;
inline constexpr uint32_t kSenderName = 0x0C1A001F;
inline constexpr uint32_t kSenderAddress = 0x0C1F001F;
inline constexpr uint32_t kSenderType = 0x0C1E001F;
inline constexpr uint32_t kSenderSmtp = 0x5D01001F;
inline constexpr uint32_t kDisplayName = 0x3001001F;
inline constexpr uint32_t kEmailAddress = 0x3003001F;
inline constexpr uint32_t kAddressType = 0x3002001F;
inline constexpr uint32_t kSmtpAddress = 0x39FE001F;
inline constexpr uint32_t kFallbackAddress = 0x403E001F;
inline constexpr uint32_t kRecipientType = 0x0C150003;
inline constexpr uint32_t kReplyRecipientNames = 0x0050001F;
inline constexpr uint32_t kReplyAddresses = 0x3FFC001F;
inline constexpr uint32_t kClientSubmitTime = 0x00390040;
inline constexpr uint32_t kLastModificationTime = 0x30080040;
inline constexpr uint32_t kSubject = 0x0037001F;
inline constexpr uint32_t kInternetMessageId = 0x1035001F;
inline constexpr uint32_t kPriority = 0x00260003;
inline constexpr uint32_t kImportance = 0x00170003;
inline constexpr uint32_t kInReplyTo = 0x1042001F;
inline constexpr uint32_t kReferences = 0x1039001F;
inline constexpr uint32_t kTransportHeaders = 0x007D001F;
inline constexpr uint32_t kMessageClass = 0x001A001F;
inline constexpr uint32_t kDeliveryTime = 0x0E060040;
inline constexpr uint32_t kMessageSize = 0x0E080003;
inline constexpr uint32_t kInternetCodepage = 0x3FDE0003;
inline constexpr uint32_t kMessageCodepage = 0x3FFD0003;
inline constexpr uint32_t kBody = 0x1000001F;
inline constexpr uint32_t kHtml = 0x10130102;
inline constexpr uint32_t kRtfCompressed = 0x10090102;
inline constexpr uint32_t kAttachMimeTag = 0x370E001F;
inline constexpr uint32_t kAttachFilename = 0x3704001F;
inline constexpr uint32_t kAttachLongFilename = 0x3707001F;
inline constexpr uint32_t kAttachDataBinary = 0x37010102;
inline constexpr uint32_t kAttachmentFlags = 0x7FFD0003;
inline constexpr uint32_t kAttachContentId = 0x3712001F;
inline constexpr uint32_t kAttachContentLocation = 0x3713001F;
inline constexpr uint32_t kAttachMethod = 0x37050003;
inline constexpr uint32_t kAttachPathname = 0x3708001F;
inline constexpr uint32_t kAttachLongPathname = 0x370D001F;
inline constexpr uint32_t kPlainOnly = 0x01;
inline constexpr uint32_t kHtmlOnly = 0x02;
inline constexpr uint32_t kInlineAttachments = 0x04;
inline constexpr uint32_t kFileAttachments = 0x08;
inline constexpr uint32_t kBothBodies = 0x10;

// Empty when the property is absent.
inline DVWString Text(const pstsdk::const_property_object& object, uint32_t tag)
{
    return object.prop_exists(tag) ? object.read_string_prop(tag) : DVWString();
}

}  // namespace DraveneMIMEEngineCommon::PSTMailTags
