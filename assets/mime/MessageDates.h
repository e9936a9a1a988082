// The dates of a parsed message: when it was written and when it arrived.
#pragma once

#include <cstdint>

#include "assets/mime/GMimeForward.h"
#include "assets/mime/GMimeHandles.h"

namespace DraveneMIMEEngineCommon {

// Seconds since 1970 UTC of the Date header, else of the whole first Received header; 0 when
// neither gives a date (or there is no message).
int64_t GetMessageDate(GMimeMessage* message);

// The first Received or Delivery-Date header whose text after its last ";" is a date wins; a
// message without such headers gets its Date header. A Date followed only by unparsable
// Received headers gives no date. "Received-SPF" never counts. Empty when none.
DateTimeHandle GetMessageReceivedDate(GMimeMessage* message);

}  // namespace DraveneMIMEEngineCommon
