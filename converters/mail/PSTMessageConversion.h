// The one call through which the PST assets convert a message to RFC 822: what the converters'
// registration hands to the PST store's conversion entries.
#pragma once

#include <cstdint>
#include <ostream>

#include "core/log/Logger.h"
#include "core/text/TextEncodingInfo.h"

namespace pstsdk {
class message;
}

namespace DraveneMIMEEngineCommon {

// The message as an EML text (CR LF line ends) or, with `mboxForm`, as an mbox entry (a "From - "
// line first, LF line ends). `unicode` and `encoding` describe the file: its Unicode flag and the
// encoding of its 8-bit strings (code page 1252 when empty). Returns 0, or 2 with nothing written
// when the message cannot be converted whole; the error goes to the log. The message must be held
// by a shared pointer (its attachments are reached through it).
// `logger`, the log of the run that converts, names what is left out of the message.
int ConvertPSTMessageToMIME(std::ostream& out, pstsdk::message& message, bool unicode,
                            const DraveneStringUtilities::TextEncodingRef& encoding, bool mboxForm,
                            std::shared_ptr<DraveneCommon::ILogger> logger = nullptr);

}  // namespace DraveneMIMEEngineCommon
