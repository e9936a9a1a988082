// The byte forms in which vCard and iCalendar files arrive, brought to UTF-8 before parsing.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// Drops a UTF-8 byte-order mark; converts text that starts with a UTF-16 mark to UTF-8, in the
// byte order the mark gives (FF FE little-endian, FE FF big-endian). Text without a mark is
// taken as UTF-8 and returned unchanged. A last odd byte of UTF-16 text is dropped.
std::string DecodeCardText(const std::string& bytes);

}  // namespace DraveneMIMEEngineCommon
