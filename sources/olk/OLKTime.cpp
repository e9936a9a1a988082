#include "sources/olk/OLKTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/time/EpochConversions.h"
#include "core/time/ZoneArithmetic.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

int64_t OLKDoubleTimeToUnix(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    constexpr double kLimit = 9.0e18;
    const double unix = std::floor(seconds) + static_cast<double>(kOLKSecondsFrom1970To2001);
    if (unix >= kLimit)
        return static_cast<int64_t>(kLimit);
    if (unix <= -kLimit)
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(unix);
}

bool OLKReadDoubleTime(const OLKWrappedData& value, int64_t& unixTime)
{
    value.Seek(0, DVSeekBegin);
    uint8_t bytes[8] = {};
    if (value.Read(bytes, 8) == 0)
        return false;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    unixTime = OLKDoubleTimeToUnix(seconds);
    return true;
}

bool OLKReadMacTime(const OLKWrappedData& value, int64_t& unixTime)
{
    value.Seek(0, DVSeekBegin);
    uint64_t raw = 0;
    if (!OLKStreamReadUInt64(value, raw))
        return false;
    // Kept far inside the 64-bit range, so the epoch and zone shifts cannot overflow; no calendar
    // reaches these bounds (about two million years).
    constexpr int64_t kBound = int64_t(1) << 46;
    const int64_t seconds = std::clamp(static_cast<int64_t>(raw), -kBound, kBound);
    unixTime = Utilities::MacTimeToUnix(seconds);
    return true;
}

bool OLKReadMacLocalTime(const OLKWrappedData& value, int64_t& unixTime)
{
    int64_t time = 0;
    if (!OLKReadMacTime(value, time))
        return false;
    unixTime = Utilities::LocalToUTC(time, nullptr, false);
    return true;
}

bool OLKReadMinutesTime(const OLKWrappedData& value, int64_t& unixTime)
{
    value.Seek(0, DVSeekBegin);
    uint32_t minutes = 0;
    if (!OLKStreamReadUInt32(value, minutes))
        return false;
    unixTime = Utilities::MinutesSince1601ToUnix(minutes);
    return true;
}

}  // namespace olkintp
