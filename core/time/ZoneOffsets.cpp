#include "core/time/ZoneOffsets.h"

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

// ZoneOffsetAt's answer with the span it holds for; an empty span [0, 0) where ICU gave the
// answer for the instant alone.
bool OffsetsWithSpan(const icu::TimeZone& zone, UDate utc, int32_t& rawOffset, int32_t& dstOffset, UDate& spanFrom,
                     UDate& spanTo)
{
    spanFrom = spanTo = 0;
    thread_local SpanCache cache;
    for (const OffsetSpan& span : cache.spans) {
        // Equal zones (same id, type and rules) answer alike; the copy of a shared zone compares
        // by its rules' address.
        if (span.zone && utc >= span.from && utc < span.to && *span.zone == zone) {
            rawOffset = span.raw;
            dstOffset = span.dst;
            spanFrom = span.from;
            spanTo = span.to;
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
    span.from = spanFrom = from;
    span.to = spanTo = to;
    span.raw = rawOffset;
    span.dst = dstOffset;
    return true;
}

// Farther from a span's ends than any change of a zone's offset (Samoa's day across the date
// line is the largest).
constexpr UDate kLocalMargin = 2 * 86400000.0;

}  // namespace

bool ZoneOffsetAt(const icu::TimeZone& zone, UDate utc, int32_t& rawOffset, int32_t& dstOffset)
{
    UDate from = 0, to = 0;
    return OffsetsWithSpan(zone, utc, rawOffset, dstOffset, from, to);
}

const ZoneClock::Span* ZoneClock::SpanAt(UDate utc) const
{
    for (const Span& span : spans_)
        if (utc >= span.from && utc < span.to)
            return &span;
    return nullptr;
}

bool ZoneClock::OffsetsAt(UDate utc, int32_t& rawOffset, int32_t& dstOffset)
{
    if (const Span* span = SpanAt(utc)) {
        rawOffset = span->raw;
        dstOffset = span->dst;
        return true;
    }
    Span found;
    if (!OffsetsWithSpan(*zone_, utc, rawOffset, dstOffset, found.from, found.to))
        return false;
    if (found.from < found.to) {
        found.raw = rawOffset;
        found.dst = dstOffset;
        spans_[next_] = found;
        next_ = (next_ + 1) % spans_.size();
    }
    return true;
}

int64_t ZoneClock::WallClock(int64_t seconds)
{
    int32_t raw = 0, dst = 0;
    if (!OffsetsAt(static_cast<UDate>(seconds) * 1000.0, raw, dst))
        return seconds;
    return (seconds * 1000 + (static_cast<int64_t>(raw) + dst)) / 1000;
}

bool ZoneClock::InstantFromSpans(int64_t wall, int64_t& instant) const
{
    // A wall-clock time whose instant, by a span's offset, lies well inside that span has that
    // offset: ICU looks a local time up by the transitions shifted by their offsets, and only the
    // times near a transition (skipped or repeated ones among them) resolve to a neighbour.
    const UDate local = static_cast<UDate>(wall) * 1000.0;
    for (const Span& span : spans_) {
        const int64_t offset = static_cast<int64_t>(span.raw) + span.dst;
        const UDate utc = local - static_cast<UDate>(offset);
        if (span.from < span.to && utc >= span.from + kLocalMargin && utc < span.to - kLocalMargin) {
            instant = (wall * 1000 - offset) / 1000;
            return true;
        }
    }
    return false;
}

int64_t ZoneClock::Instant(int64_t wall)
{
    int64_t instant = 0;
    if (InstantFromSpans(wall, instant))
        return instant;
    // The span of the instant that the offsets at the wall-clock time read as UTC point to.
    const UDate local = static_cast<UDate>(wall) * 1000.0;
    int32_t raw = 0, dst = 0;
    if (OffsetsAt(local, raw, dst) && OffsetsAt(local - (static_cast<int64_t>(raw) + dst), raw, dst) &&
        InstantFromSpans(wall, instant))
        return instant;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(local, true, raw, dst, status);
    if (U_FAILURE(status))
        return wall;
    return (wall * 1000 - (static_cast<int64_t>(raw) + dst)) / 1000;
}

}  // namespace Utilities
