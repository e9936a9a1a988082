// The content CRC that recognises a message already backed up. It is a stored identity: any
// change to what it covers makes every message look new and be backed up again.
#pragma once

#include <cstdint>

#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

// CRC-32 over, in order: the message's headers, then every part's headers and each leaf part's
// content as it stands in the message (still transfer-encoded), attached messages' parts
// included. A header counts as its name followed by its decoded value, without separators;
// headers whose names begin with "X-" (any case) are left out. 0 for a null message.
uint32_t ComputeMessageCRC(GMimeMessage* message);

}  // namespace DraveneMIMEEngineCommon
