#include "converters/calendar/EventLines.h"

#include <algorithm>
#include <string_view>

#include "converters/contacts/CardText.h"
#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"

namespace DraveneMIMEEngineCommon {

namespace {

// 8-bit exception text of the blob, kept as Windows-1252's Latin-1 subset.
std::string Latin1ToUTF8(const std::string& bytes)
{
    std::u16string wide;
    for (const char c : bytes)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return DraveneStringUtilities::UTF16ToUTF8(wide);
}

}  // namespace

std::string EventWallClockText(int64_t time, const icu::TimeZone* zone, bool dateOnly)
{
    int64_t wall = time;
    if (zone) {
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone->getOffset(static_cast<UDate>(time) * 1000.0, false, raw, dst, status);
        if (U_SUCCESS(status))
            wall += (static_cast<int64_t>(raw) + dst) / 1000;
    }
    const int64_t days = (wall >= 0 ? wall : wall - 86399) / 86400;
    const int64_t second = wall - days * 86400;
    Utilities::CivilDate date = Utilities::CivilDateFromDays(days);
    date.year = std::clamp<int64_t>(date.year, 0, 9999);
    // Digit by digit: every event writes several of these, and a formatted print is slow.
    std::string text;
    text.reserve(15);
    const auto digits = [&text](int64_t value, int count) {
        char buffer[4];
        for (int k = count - 1; k >= 0; --k, value /= 10)
            buffer[k] = static_cast<char>('0' + value % 10);
        text.append(buffer, static_cast<size_t>(count));
    };
    digits(date.year, 4);
    digits(date.month, 2);
    digits(date.day, 2);
    if (!dateOnly) {
        text += 'T';
        digits(second / 3600, 2);
        digits(second / 60 % 60, 2);
        digits(second % 60, 2);
    }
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
    return CardParameterValue(EventZoneId(zone));
}

std::string EventTimeLine(const char* name, int64_t time, const icu::TimeZone* zone, bool allDay,
                          std::string_view zoneParameter)
{
    if (allDay)
        return std::string("\r\n") + name + ";VALUE=DATE:" + EventWallClockText(zone ? time : time + 43200, zone, true);
    if (zone) {
        std::string line = std::string("\r\n") + name + ";TZID=";
        line += zoneParameter;
        return line + ":" + EventWallClockText(time, zone, false);
    }
    return std::string("\r\n") + name + ":" + EventWallClockText(time, nullptr, false) + "Z";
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

}  // namespace DraveneMIMEEngineCommon
