#include "core/time/EpochConversions.h"

namespace Utilities {

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;

}  // namespace

int64_t FileTimeToUnix(const DVFileTime& fileTime)
{
    uint64_t ticks = (uint64_t(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    return static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

DVFileTime UnixToFileTime(int64_t seconds)
{
    DVFileTime result;
    if (seconds <= -kSecondsFrom1601To1970)
        return result;
    uint64_t since1601 = static_cast<uint64_t>(seconds) + static_cast<uint64_t>(kSecondsFrom1601To1970);
    uint64_t ticks = since1601 > UINT64_MAX / kTicksPerSecond ? UINT64_MAX : since1601 * kTicksPerSecond;
    result.dwLowDateTime = static_cast<uint32_t>(ticks);
    result.dwHighDateTime = static_cast<uint32_t>(ticks >> 32);
    return result;
}

int64_t MinutesSince1601ToUnix(const uint32_t& minutes)
{
    return MinutesValueSince1601ToUnix(minutes);
}

int64_t MinutesValueSince1601ToUnix(uint32_t minutes)
{
    return static_cast<int64_t>(minutes) * 60 - kSecondsFrom1601To1970;
}

int64_t UnixToMinutesSince1601(int64_t time)
{
    return (time + kSecondsFrom1601To1970) / 60;
}

int64_t MacTimeToUnix(const int64_t& macSeconds)
{
    return macSeconds - kSecondsFrom1904To1970;
}

}  // namespace Utilities
