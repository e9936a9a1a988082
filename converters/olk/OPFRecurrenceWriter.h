// The recurrence record of an Outlook for Mac event written as the OPF recurrence XML that the
// shared reader (converters/recurrence/OPFRecurrenceReader.h) turns into an Outlook series.
#pragma once

#include <cstdint>
#include <string>

#include "core/time/ZoneArgument.h"
#include "sources/olk/OLKPropertyData.h"

namespace DraveneMIMEEngineCommon {

// The record's property tags, by layout (type code 2: 16-bit, 3: 32-bit).
template <int V>
constexpr uint32_t OLKRecurrenceTag(uint32_t type, uint32_t number)
{
    return V == 1 ? type * 0x1000000 + number : type * 0x100 + number;
}

// The value of the tag read from its start; 0 when the read fails; `fallback`, with a log line,
// when the tag (or the list) is absent.
uint16_t SafePropGetUInt16(const olkintp::OLKPropertyData* properties, uint32_t tag, uint16_t fallback);
uint32_t SafePropGetUInt32(const olkintp::OLKPropertyData* properties, uint32_t tag, uint32_t fallback);

// One line: `indent` tabs, the ASCII text, a line feed.
void AppendXMLLine(std::u16string& out, const std::string& line, int indent);

// The days-of-week block of a day mask (Sunday 0x01 to Saturday 0x40).
void WriteOPFDaysOfWeek(std::u16string& out, uint32_t mask, int indent);

// The XML of the record, or empty for a frequency other than daily, weekly, monthly or yearly.
// Its dates are wall-clock minutes of `zone` (null: UTC), written as the UTC instants they are
// with the zone's full offset at that time; the reader given the same zone gets the same days.
template <int V>
std::u16string WriteOPFEventRecurrence(const olkintp::OLKPropertyData& properties, const icu::TimeZone* zone,
                                       int indent);

// The same XML in UTF-8, for a caller that only parses it again.
template <int V>
std::string WriteOPFEventRecurrenceUTF8(const olkintp::OLKPropertyData& properties, const icu::TimeZone* zone,
                                        int indent);

}  // namespace DraveneMIMEEngineCommon
