// Sorting a message's parts into bodies, attachments, inline parts and attached messages, the
// display name of an attachment, and the check of base64 content before an upload.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

struct MessagePartSet {
    std::shared_ptr<GMimeObject> textBody;
    std::shared_ptr<GMimeObject> richBody;
    // Parts with a disposition other than inline.
    std::vector<std::shared_ptr<GMimeObject>> attachments;
    // Inline parts that are not bodies.
    std::vector<std::shared_ptr<GMimeObject>> inlineParts;
    std::vector<std::shared_ptr<GMimeMessagePart>> attachedMessages;
};

// The callback for g_mime_message_foreach; `partSet` points to a MessagePartSet. An attached
// message held as an encoded part is parsed; when it does not parse it stays an attachment with
// its bytes, so nothing is lost.
void CollectMessageParts(GMimeObject* parent, GMimeObject* current, void* partSet);

// The sorting of a whole message (empty for null).
MessagePartSet CollectMessageParts(GMimeMessage* message);

// The part's own file name, else a name by its content type; never empty.
std::string GetAttachmentFileName(GMimeObject* part);

// The file name from Content-Disposition or Content-Type, "" when it has none.
std::string GetPartFileName(GMimeObject* part);

// False when any base64 part of the message holds a byte outside the base64 alphabet (line
// ends allowed). Parts of attached messages are not looked into.
bool HasValidBase64Parts(GMimeMessage* message);

}  // namespace DraveneMIMEEngineCommon
