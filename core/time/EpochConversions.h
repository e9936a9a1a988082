// Conversions between time values (signed 64-bit seconds since 1970-01-01 00:00:00 UTC) and the
// epochs of mail-client data: FILETIME and minute counts since 1601, Mac seconds since 1904.
#pragma once

#include <cstdint>

namespace Utilities {

// Seconds from 1601-01-01 and from 1904-01-01 to 1970-01-01.
inline constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
inline constexpr int64_t kSecondsFrom1904To1970 = 2082844800LL;

// A count of 100-nanosecond intervals since 1601, in two 32-bit halves, low half first.
struct DVFileTime {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

int64_t FileTimeToUnix(const DVFileTime& fileTime);
// Instants before 1601 give 0; instants past the FILETIME range give its largest value.
DVFileTime UnixToFileTime(int64_t seconds);

int64_t MinutesSince1601ToUnix(const uint32_t& minutes);
int64_t MinutesValueSince1601ToUnix(uint32_t minutes);
// Truncated towards zero.
int64_t UnixToMinutesSince1601(int64_t time);

int64_t MacTimeToUnix(const int64_t& macSeconds);

}  // namespace Utilities
