// A zone's offset from UTC at an instant, remembered per span between the zone's transitions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <unicode/timezone.h>

namespace Utilities {

// The raw and daylight offsets (milliseconds) of `zone` at the UTC instant `utc` (milliseconds),
// exactly as zone.getOffset(utc, false, ...) gives them; false when ICU fails. Every converted
// event asks for several of these in a handful of zones, and ICU searches its transition table
// each time: the answer is kept, per thread, for the whole span between two transitions.
bool ZoneOffsetAt(const icu::TimeZone& zone, UDate utc, int32_t& rawOffset, int32_t& dstOffset);

// The times of one zone for a writer that converts many of them: the spans of its last answers
// are kept with the object, so a time within one is answered without the search of the cache
// above, whose every look compares the zone's rules. The zone must outlive the object.
class ZoneClock {
public:
    explicit ZoneClock(const icu::TimeZone& zone) : zone_(&zone) {}

    const icu::TimeZone& Zone() const { return *zone_; }

    // ZoneOffsetAt's answer.
    bool OffsetsAt(UDate utc, int32_t& rawOffset, int32_t& dstOffset);
    // The wall clock of an instant (seconds), as UTCToLocal(seconds, &zone, true) gives it.
    int64_t WallClock(int64_t seconds);
    // The instant of a wall-clock time (seconds), as LocalToUTC(wall, &zone, true) gives it.
    int64_t Instant(int64_t wall);

private:
    struct Span {
        UDate from = 0;  // [from, to); empty when unused
        UDate to = 0;
        int32_t raw = 0;
        int32_t dst = 0;
    };
    const Span* SpanAt(UDate utc) const;
    bool InstantFromSpans(int64_t wall, int64_t& instant) const;

    const icu::TimeZone* zone_;
    // A series asks about its start and its end, months apart: two spans or more at once.
    std::array<Span, 4> spans_;
    size_t next_ = 0;
};

}  // namespace Utilities
