#include "core/time/ZoneOffsets.h"

#include <array>
#include <limits>
#include <memory>

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

namespace Utilities {

namespace {

// One span [from, to) of a zone within which its offsets do not change.
struct OffsetSpan {
    std::unique_ptr<icu::TimeZone> zone;  // a copy: the caller's zone may be gone by the next call
    UDate from = 0;
    UDate to = 0;
    int32_t raw = 0;
    int32_t dst = 0;
};

constexpr size_t kSpans = 16;

struct SpanCache {
    std::array<OffsetSpan, kSpans> spans;
    size_t next = 0;
};

bool SameOffsets(const icu::TimeZone& zone, UDate at, int32_t raw, int32_t dst)
{
    int32_t r = 0, d = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(at, false, r, d, status);
    return U_SUCCESS(status) && r == raw && d == dst;
}

}  // namespace

bool ZoneOffsetAt(const icu::TimeZone& zone, UDate utc, int32_t& rawOffset, int32_t& dstOffset)
{
    thread_local SpanCache cache;
    for (const OffsetSpan& span : cache.spans) {
        // Equal zones (same id, type and rules) answer alike; the copy of a shared zone compares
        // by its rules' address.
        if (span.zone && utc >= span.from && utc < span.to && *span.zone == zone) {
            rawOffset = span.raw;
            dstOffset = span.dst;
            return true;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(utc, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return false;
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
    if (!basic || utc != utc)
        return true;
    constexpr UDate kAlways = std::numeric_limits<UDate>::infinity();
    UDate from = -kAlways, to = kAlways;
    icu::TimeZoneTransition transition;
    if (basic->getPreviousTransition(utc, true, transition))
        from = transition.getTime();
    if (basic->getNextTransition(utc, false, transition))
        to = transition.getTime();
    // Kept only where ICU's own answers at both ends of the span agree with this one.
    if (!(from <= utc && utc < to) || (from != -kAlways && !SameOffsets(zone, from, rawOffset, dstOffset)) ||
        (to != kAlways && !SameOffsets(zone, to - 1, rawOffset, dstOffset)))
        return true;
    OffsetSpan& span = cache.spans[cache.next];
    cache.next = (cache.next + 1) % kSpans;
    span.zone.reset(zone.clone());
    span.from = from;
    span.to = to;
    span.raw = rawOffset;
    span.dst = dstOffset;
    return true;
}

}  // namespace Utilities
