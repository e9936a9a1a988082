#include "converters/calendar/EventLines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "converters/contacts/CardText.h"
#include "core/text/StringConversions.h"
#include "core/text/TextWriter.h"
#include "core/time/BasicDateTime.h"
#include "core/time/ZoneOffsets.h"

namespace DraveneMIMEEngineCommon {

using namespace std::string_view_literals;

namespace {

// 8-bit exception text of the blob, kept as Windows-1252's Latin-1 subset.
std::string Latin1ToUTF8(const std::string& bytes)
{
    std::u16string wide;
    for (const char c : bytes)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return DraveneStringUtilities::UTF16ToUTF8(wide);
}

// The zone's offset (seconds) at an instant, 0 where ICU gives none.
int64_t OffsetSeconds(int64_t time, const icu::TimeZone& zone)
{
    int32_t raw = 0, dst = 0;
    if (Utilities::ZoneOffsetAt(zone, static_cast<UDate>(time) * 1000.0, raw, dst))
        return (static_cast<int64_t>(raw) + dst) / 1000;
    return 0;
}

int64_t OffsetSeconds(int64_t time, Utilities::ZoneClock& clock)
{
    int32_t raw = 0, dst = 0;
    if (clock.OffsetsAt(static_cast<UDate>(time) * 1000.0, raw, dst))
        return (static_cast<int64_t>(raw) + dst) / 1000;
    return 0;
}

// The wall clock a time line writes: the zone's own at the instant, or UTC. An all-day time
// without a zone is the midnight of some unknown zone, within twelve hours of the day's midnight
// in UTC: twelve hours on, it is within that day.
template <typename Zone>
int64_t LineWallClock(int64_t time, Zone* zone, bool allDay)
{
    if (zone)
        return time + OffsetSeconds(time, *zone);
    return allDay ? time + 43200 : time;
}

// The line of an instant of a zone (the zone's own offset at the instant) or of UTC, put into
// the text at once: every event writes several, and piece by piece each piece grew the text.
template <typename Zone>
void AppendTimeLine(std::string& text, const char* name, int64_t time, Zone* zone, bool allDay,
                    std::string_view zoneParameter)
{
    const std::string_view label(name);
    const std::string_view head = allDay ? ";VALUE=DATE:"sv : zone ? ";TZID="sv : ":"sv;
    const bool zoned = !allDay && zone;
    const bool utc = !allDay && !zone;
    const size_t length = 2 + label.size() + head.size() + (zoned ? zoneParameter.size() + 1 : 0) +
                          (allDay ? Utilities::kBasicDateLength : Utilities::kBasicDateTimeLength) + (utc ? 1 : 0);
    const size_t at = text.size();
    text.resize(at + length);
    char* to = text.data() + at;
    const auto put = [&to](std::string_view piece) {
        std::memcpy(to, piece.data(), piece.size());
        to += piece.size();
    };
    put("\r\n"sv);
    put(label);
    put(head);
    if (zoned) {
        put(zoneParameter);
        *to++ = ':';
    }
    to = Utilities::WriteBasicDateTime(to, LineWallClock(time, zone, allDay), allDay);
    if (utc)
        *to++ = 'Z';
}

// The same line for a writer of many short pieces, each of which goes in in line.
template <typename Zone>
void AppendTimeLine(DraveneStringUtilities::TextWriter& text, std::string_view name, int64_t time, Zone* zone,
                    bool allDay, std::string_view zoneParameter)
{
    text.Append("\r\n"sv);
    text.Append(name);
    // Each head by itself: a head chosen at run time would be copied as a piece of unknown size.
    if (allDay) {
        text.Append(";VALUE=DATE:"sv);
    } else if (zone) {
        text.Append(";TZID="sv);
        text.Append(zoneParameter);
        text.PushBack(':');
    } else {
        text.PushBack(':');
    }
    Utilities::WriteBasicDateTime(
        text.Extend(allDay ? Utilities::kBasicDateLength : Utilities::kBasicDateTimeLength),
        LineWallClock(time, zone, allDay), allDay);
    if (!allDay && !zone)
        text.PushBack('Z');
}

}  // namespace

void AppendEventWallClockText(std::string& text, int64_t time, const icu::TimeZone* zone, bool dateOnly)
{
    Utilities::AppendBasicDateTime(text, zone ? time + OffsetSeconds(time, *zone) : time, dateOnly);
}

std::string EventWallClockText(int64_t time, const icu::TimeZone* zone, bool dateOnly)
{
    std::string text;
    AppendEventWallClockText(text, time, zone, dateOnly);
    return text;
}

std::string EventZoneId(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

std::string EventZoneParameter(const icu::TimeZone& zone)
{
    // The events of a calendar name the same few zones: the last one's value is kept (per thread),
    // with a copy of the zone to compare by id and rules.
    thread_local std::unique_ptr<icu::TimeZone> lastZone;
    thread_local std::string lastParameter;
    if (!lastZone || !(*lastZone == zone)) {
        lastParameter = CardParameterValue(EventZoneId(zone));
        lastZone.reset(zone.clone());
    }
    return lastParameter;
}

void AppendEventTimeLine(std::string& text, const char* name, int64_t time, const icu::TimeZone* zone, bool allDay,
                         std::string_view zoneParameter)
{
    AppendTimeLine(text, name, time, zone, allDay, zoneParameter);
}

void AppendEventTimeLine(std::string& text, const char* name, int64_t time, Utilities::ZoneClock& clock, bool allDay,
                         std::string_view zoneParameter)
{
    AppendTimeLine(text, name, time, &clock, allDay, zoneParameter);
}

void AppendEventTimeLine(DraveneStringUtilities::TextWriter& text, std::string_view name, int64_t time,
                         const icu::TimeZone* zone, bool allDay, std::string_view zoneParameter)
{
    AppendTimeLine(text, name, time, zone, allDay, zoneParameter);
}

void AppendEventTimeLine(DraveneStringUtilities::TextWriter& text, std::string_view name, int64_t time,
                         Utilities::ZoneClock& clock, bool allDay, std::string_view zoneParameter)
{
    AppendTimeLine(text, name, time, &clock, allDay, zoneParameter);
}

std::string EventTimeLine(const char* name, int64_t time, const icu::TimeZone* zone, bool allDay,
                          std::string_view zoneParameter)
{
    std::string text;
    AppendEventTimeLine(text, name, time, zone, allDay, zoneParameter);
    return text;
}

std::string EventTimeLine(const char* name, int64_t time, const icu::TimeZone* zone, bool allDay)
{
    return EventTimeLine(name, time, zone, allDay, zone && !allDay ? EventZoneParameter(*zone) : std::string());
}

bool IsEventMediaToken(const std::string& type)
{
    if (type.empty() || type.find('/') == std::string::npos)
        return false;
    return std::all_of(type.begin(), type.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$&^_.+-/").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

void ExceptionSubjectAndLocation(const AppointmentRecurrencePatternStruct& pattern, size_t index, std::string& subject,
                                 std::string& location)
{
    const ExceptionInfoStruct* info = index < pattern.ExceptionInfo.size() ? &pattern.ExceptionInfo[index] : nullptr;
    const ExtendedExceptionStruct* extended =
        index < pattern.ExtendedException.size() ? &pattern.ExtendedException[index] : nullptr;
    if (info && (info->OverrideFlags & kOverrideSubject))
        subject = extended && !extended->WideCharSubject.empty()
                      ? DraveneStringUtilities::UTF16ToUTF8(extended->WideCharSubject)
                      : Latin1ToUTF8(info->Subject);
    if (info && (info->OverrideFlags & kOverrideLocation))
        location = extended && !extended->WideCharLocation.empty()
                       ? DraveneStringUtilities::UTF16ToUTF8(extended->WideCharLocation)
                       : Latin1ToUTF8(info->Location);
}

bool ExceptionAllDay(const AppointmentRecurrencePatternStruct& pattern, size_t index, bool seriesAllDay)
{
    const ExceptionInfoStruct* info = index < pattern.ExceptionInfo.size() ? &pattern.ExceptionInfo[index] : nullptr;
    return info && (info->OverrideFlags & kOverrideSubType) ? info->SubType != 0 : seriesAllDay;
}

}  // namespace DraveneMIMEEngineCommon
