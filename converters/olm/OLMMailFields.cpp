#include "converters/olm/OLMMailFields.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon::olmmail {

std::optional<int64_t> KnownTime(OLMEmailMessage& message, uint32_t tag)
{
    int64_t value = 0;
    if (message.GetTime(tag, value) && value != 0)
        return value;
    return std::nullopt;
}

std::optional<int32_t> Importance(OLMEmailMessage& message)
{
    // An element whose text is no number still says a priority was stored: normal.
    if (!message.GetNode().child("OPFMessageGetPriority"))
        return std::nullopt;
    int32_t priority = 0;
    message.GetLong(kPriority, priority);
    return priority == 4 ? 0 : priority == 2 ? 2 : 1;
}

bool IsMessageAttachment(const OLMAttachment& attachment)
{
    if (attachment.attachMethod == 5)
        return true;
    if (attachment.attachMethod == 4)
        return false;
    std::string type = attachment.contentType;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type == "message/rfc822";
}

AttachmentData ReadAttachment(OLMEmailMessage& message, const OLMAttachment& attachment, OLMFileProxy* reader,
                              std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const bool declaredEmpty = attachment.attachMethod == 4;
    const std::optional<uint64_t> locator = message.GetAttachmentLocator(attachment.url);
    if (!locator || !reader) {
        if (declaredEmpty) {
            DV_LOG(DraveneCommon::LogError, "%s WARNING: Empty attachment without archive entry written empty: %s\n",
                   attachment.url.c_str());
            return AttachmentData::Empty;
        }
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry not found: %s\n", attachment.url.c_str());
        return AttachmentData::Missing;
    }
    if (!reader->ReadEntry(*locator, bytes)) {
        bytes.clear();
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry could not be read whole: %s\n",
               attachment.url.c_str());
        return AttachmentData::Missing;
    }
    // An entry that delivers nothing for a file of declared size is a cut archive, not an empty file.
    if (bytes.empty() && !declaredEmpty) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry is empty: %s\n", attachment.url.c_str());
        return AttachmentData::Missing;
    }
    return AttachmentData::Read;
}

}  // namespace DraveneMIMEEngineCommon::olmmail
