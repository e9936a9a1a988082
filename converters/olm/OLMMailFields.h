// What the PST and MAPI forms of an archive e-mail read alike: its times, its importance and the
// bytes of its attachments, with the same answer for an attachment the archive cannot deliver.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"

namespace DraveneMIMEEngineCommon::olmmail {

inline constexpr uint32_t kSubject = 0x0037001F;
inline constexpr uint32_t kMessageId = 0x1035001F;
inline constexpr uint32_t kInReplyTo = 0x1042001F;
inline constexpr uint32_t kReferences = 0x1039001F;
inline constexpr uint32_t kConversationTopic = 0x0070001F;
inline constexpr uint32_t kStringTags[] = {kSubject, kMessageId, kInReplyTo, kReferences, kConversationTopic};

inline constexpr uint32_t kSentTime = 0x00390040;
inline constexpr uint32_t kModificationDate = 0x30080040;
inline constexpr uint32_t kReceivedTime = 0x0E060040;
inline constexpr uint32_t kPriority = 0x00170003;

// A time the item really holds, as Unix seconds: a missing or unreadable element, and one that
// reads as 0, are none (no invented 1970 date is written).
std::optional<int64_t> KnownTime(OLMEmailMessage& message, uint32_t tag);
// PidTagImportance of the item's priority: 2 → 2 (high), 4 → 0 (low), any other value 1; none
// without a priority element.
std::optional<int32_t> Importance(OLMEmailMessage& message);
// True for an attachment that holds a whole message (converted as an embedded message).
bool IsMessageAttachment(const OLMAttachment& attachment);

enum class AttachmentData {
    Read,     // `bytes` hold the entry
    Empty,    // a declared-empty attachment with no entry of its own: an empty file
    Missing,  // the archive cannot deliver it: the item must not count as converted
};
// Reads the archive entry of the attachment into `bytes`, logging what went wrong. An attachment
// with a declared size must come whole; one declared empty may lack its entry (logged).
AttachmentData ReadAttachment(OLMEmailMessage& message, const OLMAttachment& attachment, OLMFileProxy* reader,
                              std::vector<uint8_t>& bytes);

}  // namespace DraveneMIMEEngineCommon::olmmail
