// The date text of a date token: the short relative date of the user's locale, the form the
// query parser reads back.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

// seconds: since 1970-01-01 00:00 UTC. UTF-8.
std::string FormatQueryDate(int64_t seconds);

}  // namespace DraveneMIMEEngineCommon
