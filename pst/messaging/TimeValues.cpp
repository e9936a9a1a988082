#include "pst/messaging/TimeValues.h"

#include <cmath>

#include "core/text/StringConversions.h"
#include "pst/ltp/PropertyObject.h"

namespace pstsdk {

namespace {

constexpr int64_t kFileTimeOfUnixEpoch = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;
constexpr double kOleDateOfUnixEpoch = 25569.0;
// 0100-01-01 and the day after 9999-12-31, the range OLE dates are defined on.
constexpr double kFirstOleDate = -657434.0;
constexpr double kEndOleDate = 2958466.0;

}  // namespace

int64_t filetime_to_time_t(uint64_t filetime)
{
    // Signed as stored; the difference cannot overflow in 128 bits and the quotient fits 64.
    const __int128 ticks = __int128(int64_t(filetime)) - kFileTimeOfUnixEpoch;
    return int64_t(ticks / kTicksPerSecond);
}

uint64_t time_t_to_filetime(int64_t unixSeconds)
{
    return uint64_t(unixSeconds) * uint64_t(kTicksPerSecond) + uint64_t(kFileTimeOfUnixEpoch);
}

int64_t vt_date_to_time_t(double date)
{
    if (!std::isfinite(date) || date < kFirstOleDate || date >= kEndOleDate)
        throw not_implemented("vt_date_to_time_t");
    // Before 1899-12-30 the whole days count backwards while the fraction still counts forwards
    // from midnight: -1.25 is 1899-12-29 06:00.
    const double days = std::trunc(date);
    const double fraction = std::fabs(date - days);
    const double seconds = (days - kOleDateOfUnixEpoch) * 86400.0 + fraction * 86400.0;
    return int64_t(std::llround(seconds));
}

int64_t ReadPSTTimeAsUnixSeconds(const const_property_object& object, uint32_t tag)
{
    if (object.get_prop_type(tag) == prop_type_apptime)
        return vt_date_to_time_t(object.read_double_prop(tag));
    return filetime_to_time_t(object.read_8byte_value(tag));
}

DVWString decode_string8(const std::vector<uint8_t>& bytes, const DraveneStringUtilities::TextEncodingRef& encoding)
{
    const auto used = encoding ? encoding : DraveneStringUtilities::EncodingForCodePage(1252);
    return DraveneStringUtilities::BytesToWide(bytes, used);
}

}  // namespace pstsdk
