// The date of a message's display detail: RFC 2822 text in the default time zone, the form
// Utilities::FormatRFC2822Date writes, made without a date formatter (a summary of 50,000
// headers would otherwise spend most of its synchronisation formatting dates).
#pragma once

#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

// "EEE, dd MMM yyyy HH:mm:ss +hhmm" with the zone offset rounded to whole minutes.
std::string TBDisplayDate(int64_t secondsSince1970);

}  // namespace DraveneMIMEEngineCommon
