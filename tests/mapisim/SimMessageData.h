// The contents of a message as the in-memory MAPI keeps them: what an open message edits and what
// SaveChanges hands up to its store or its attachment.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/mapisim/SimValue.h"

namespace mapisim {

struct MessageData;

struct RecipientData {
    ULONG rowId = 0;
    PropMap props;
    bool operator==(const RecipientData&) const = default;
};

struct AttachmentData {
    ULONG number = 0;
    PropMap props;
    // The message PR_ATTACH_DATA_OBJ holds, when there is one.
    std::shared_ptr<MessageData> embedded;
};

struct MessageData {
    // Stored properties only: the computed ones are worked out when they are read.
    PropMap props;
    std::vector<RecipientData> recipients;
    ULONG nextRowId = 0;
    std::vector<AttachmentData> attachments;
    ULONG nextAttachmentNumber = 0;
};

// A deep copy: embedded messages are copied too, so that edits never reach a saved state.
MessageData CopyMessage(const MessageData& data);

}  // namespace mapisim
