// Date-time values of record properties, as Unix seconds.
#pragma once

#include <cstdint>

#include "sources/olk/OLKWrappedData.h"

namespace olkintp {

// Seconds from 1970-01-01 to 2001-01-01 00:00 UTC, the reference date of the 2015 layout's
// date doubles.
inline constexpr int64_t kOLKSecondsFrom1970To2001 = 978307200;

// The one conversion of every 2015-layout date double: seconds since 2001-01-01 00:00 UTC. A value
// that is no number gives 0; values beyond the 64-bit range are clamped.
int64_t OLKDoubleTimeToUnix(double seconds);

// Reads the first 8 bytes of a value as a little-endian double and converts it; true when at
// least one byte was read.
bool OLKReadDoubleTime(const OLKWrappedData& value, int64_t& unixTime);

// A signed 64-bit count of seconds since 1904 as Unix seconds; the message form then subtracts the
// default zone's raw offset at that instant.
bool OLKReadMacTime(const OLKWrappedData& value, int64_t& unixTime);
bool OLKReadMacLocalTime(const OLKWrappedData& value, int64_t& unixTime);

// A 32-bit count of minutes since 1601.
bool OLKReadMinutesTime(const OLKWrappedData& value, int64_t& unixTime);

// A date-time property of layout V: the 2015 double, or the 2011 seconds since 1904, less the
// default zone's raw offset when `local` (the message dates). False when absent or unreadable.
template <int V>
bool OLKReadDateTime(const OLKWrappedDataPtr& value, bool local, int64_t& unixTime)
{
    if (!value)
        return false;
    if constexpr (V == 1)
        return OLKReadDoubleTime(*value, unixTime);
    else
        return local ? OLKReadMacLocalTime(*value, unixTime) : OLKReadMacTime(*value, unixTime);
}

}  // namespace olkintp
