/*
 * Writes an Exchange calendar item as iCalendar VEVENT text. Convert collects the item's own event
 * and one for each modified occurrence in a string, and writes to the stream only when all of them
 * succeeded. Times are read into Unix seconds and written as a date, a wall clock with TZID or
 * UTC, in zones that are worked out once per event. Attachments and modified occurrences are
 * fetched from the server through the runner, and a failure there ends the conversion, while an
 * unreadable list, such as the categories, is logged and left out.
 */
#include "converters/calendar/EWSAppointmentToICSConverter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "assets/mime/TextFormatConversions.h"
#include "converters/contacts/CardText.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/time/ICalDates.h"
#include "core/time/TimeZoneResolver.h"
#include "core/types/OperationResultCode.h"
#include "ews/BasicService.h"
#include "ews/Exceptions.h"
#include "ews/xml/ElementSearch.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::OperationFailed;
using DraveneCommon::OperationInterrupted;
using DraveneCommon::OperationSuccess;

namespace {

// The log may be null; the line is then dropped.
void LogEventLine(const std::shared_ptr<DraveneCommon::ILogger>& log, const std::string& line)
{
    if (log)
        log->Log(DraveneStringUtilities::UTF8ToUTF16(line), true, true);
}

const rapidxml::ns_node* EventChild(const ews::item& item, const char* name)
{
    // Walks only the direct children of the item's element; without a root the loop is not entered
    // and the answer is null.
    const rapidxml::ns_node* root = item.xml().root();
    for (const rapidxml::ns_node* child = root == nullptr ? nullptr : root->first_node(); child != nullptr;
         child = child->next_sibling())
        // The short local name first: most children differ there, and the namespace is long.
        if (child->local_name() == std::string_view(name) && ews::internal::is_types_element(child, name))
            return child;
    return nullptr;
}

// The item's own field: a field of a nested item (an attached one) never stands in for it.
std::string EventText(const ews::item& item, const char* name)
{
    const rapidxml::ns_node* child = EventChild(item, name);
    return child == nullptr ? std::string() : std::string(child->value());
}

// The whole text must be digits: empty text, "12a" and a number too large for 64 bits all answer
// false. "12a" still leaves 12 in `value`, so callers set their default again after a failure.
bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string ZoneId(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

// The zone a name resolves to (null when none), remembered: a calendar names the same few zones
// on every item, and resolving a display name walks the zone tables. The memory is bounded, as
// hostile input could bring endless distinct names.
std::unique_ptr<icu::TimeZone> ResolvedZone(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::TimeZone>> known;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A clone is handed out, so the map keeps its own zone. A stored null is an answer too:
        // the name is known to resolve to nothing and is not searched again.
        if (const auto found = known.find(name); found != known.end())
            return std::unique_ptr<icu::TimeZone>(found->second ? found->second->clone() : nullptr);
    }
    // Resolved without the lock, so that a slow search does not hold up other threads. Two threads
    // may resolve the same name at once; emplace then keeps the entry that came first.
    std::unique_ptr<icu::TimeZone> zone;
    if (const std::string id = Utilities::ResolveTimeZoneId(name); !id.empty())
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    std::lock_guard<std::mutex> lock(mutex);
    // Once 256 names are held, a new one is resolved again on each call.
    if (known.size() < 256)
        known.emplace(name, std::unique_ptr<icu::TimeZone>(zone ? zone->clone() : nullptr));
    return zone;
}

// A zone name from the item; null means UTC.
std::unique_ptr<icu::TimeZone> ZoneOfName(const std::string& name, const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    if (name.empty())
        return nullptr;
    if (auto zone = ResolvedZone(name))
        return zone;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    // This name says nothing about the zone's rules, so the system's zone stands in, unless ICU
    // could not find that one and reports Etc/Unknown.
    if (lower == "customized time zone") {
        std::unique_ptr<icu::TimeZone> local(icu::TimeZone::createDefault());
        if (local && ZoneId(*local) != "Etc/Unknown") {
            LogEventLine(log, "[Info] This event has Customized Time Zone. Binding it with system's default TimeZone.");
            return local;
        }
    }
    LogEventLine(log, "[Info] Unknown time zone of the event, its times are written in UTC: " + name);
    return nullptr;
}

}  // namespace

// The zones of one event. `start` and `end` are set when the item names a zone that resolves;
// otherwise the end uses the start's zone and the start uses `event`. A null from Start() or End()
// stands for UTC.
struct EWSAppointmentToICSConverter::Zones {
    std::unique_ptr<icu::TimeZone> event;
    std::unique_ptr<icu::TimeZone> start;
    std::unique_ptr<icu::TimeZone> end;

    const icu::TimeZone* Start() const { return start ? start.get() : event.get(); }
    const icu::TimeZone* End() const { return end ? end.get() : Start(); }
};

namespace {

// Civil dates from days since 1970 and back (proleptic Gregorian): the times of every event are
// written this way, which is many times faster than building a date formatter per value.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is taken to begin in March, which makes the leap day its last day; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 May has month number 2 and gives (153 * 2 + 2) / 5 + 1 - 1 = 61, the
    // days of March and April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and the last number moves day 0 to 1 January 1970. That date has
    // year 1969, era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // The steps of DaysFromCivil in reverse, with the same shift and the same March-based year.
    z += 719468;
    // Rounds down for days before year 0 as well, so that doe stays between 0 and 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before the division by 365, which keeps the year of the era
    // between 0 and 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March: day 61 gives (5 * 61 + 2) / 153 = 2, May, and the day of the
    // month is 61 - 61 + 1 = 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end the March-based year, so their civil year is one higher.
    y += m <= 2;
}

// A zone without offset and without daylight time is written as UTC.
bool IsUTC(const icu::TimeZone* zone)
{
    return zone == nullptr || (zone->getRawOffset() == 0 && !zone->useDaylightTime());
}

// The wall clock of `time` in `zone` (UTC when null), "yyyyMMdd" or "yyyyMMddTHHmmss".
std::string WallClock(int64_t time, const icu::TimeZone* zone, bool dateOnly)
{
    int64_t local = time;
    if (!IsUTC(zone)) {
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        // The `false` says that the time given is UTC and not local. ICU works in milliseconds,
        // hence the factor here and the division below; if the lookup fails, the text keeps the
        // UTC clock.
        zone->getOffset(static_cast<UDate>(time) * 1000.0, false, raw, dst, status);
        if (U_SUCCESS(status))
            local += (static_cast<int64_t>(raw) + dst) / 1000;
    }
    int64_t days = local / 86400;
    int64_t second = local % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest: -1 is day 0 and
    // second -1, and becomes day -1 and second 86399, 23:59:59 on 31 December 1969.
    if (second < 0) {
        second += 86400;
        --days;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    // Written digit by digit: this runs for every time of every event.
    std::string text;
    text.reserve(16);
    // Fills the digits from the right, so 7 at width 2 becomes "07". Digits beyond the width are
    // lost, which is why the year is clamped to four digits before it is written.
    const auto put = [&](int64_t value, int width) {
        char digits[20];
        for (int i = width - 1; i >= 0; --i, value /= 10)
            digits[i] = static_cast<char>('0' + value % 10);
        text.append(digits, static_cast<size_t>(width));
    };
    if (y < 0 || y > 9999)
        y = std::clamp<int64_t>(y, 0, 9999);
    put(y, 4);
    put(m, 2);
    put(d, 2);
    if (!dateOnly) {
        text += 'T';
        put(second / 3600, 2);
        put(second / 60 % 60, 2);
        put(second % 60, 2);
    }
    return text;
}

// A time as a value with its parameter: a DATE, a wall-clock time with TZID, or UTC with "Z".
std::string TimeProperty(const char* name, int64_t time, const icu::TimeZone* zone, bool allDay)
{
    // The date comes from the zone's clock: an all-day event that starts at midnight at +2 h is
    // 22:00 UTC of the day before, and without the zone it would land on the wrong date.
    if (allDay)
        return std::string("\r\n") + name + ";VALUE=DATE:" + WallClock(time, zone, true);
    if (!IsUTC(zone))
        return std::string("\r\n") + name + ";TZID=" + CardParameterValue(ZoneId(*zone)) + ":" +
               WallClock(time, zone, false);
    return std::string("\r\n") + name + ":" + WallClock(time, nullptr, false) + "Z";
}

// "yyyy-MM-ddTHH:mm:ss", a fraction, then "Z": the form Exchange sends its times in.
bool ReadUTCText(const std::string& text, int64_t& time)
{
    // Checks the length for each character and stops at the first one that is not a digit, so no
    // sign or space gets through.
    const auto digits = [&](size_t at, size_t count, int& value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 20 || !digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' || !digits(14, 2, minute) ||
        text[16] != ':' || !digits(17, 2, second))
        return false;
    size_t at = 19;
    // A fraction is skipped, not rounded: 10:00:00.900 is read as 10:00:00.
    if (text[at] == '.')
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        }
    // "Z" must be the last character. A text with an offset such as +02:00 is refused here and
    // left to the caller's other parser. Second 60 is a leap second and counts as the first second
    // of the next minute.
    if (at + 1 != text.size() || text[at] != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return false;
    time = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
    return true;
}

// 0 is Sunday. A value outside 0 to 6 gives an empty code, which WriteRecurrence takes as a sign
// to leave WKST out.
std::string DayCode(ews::day_of_week day)
{
    static const char* const kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const auto value = static_cast<int>(day);
    return value >= 0 && value < 7 ? kCodes[value] : "";
}

}  // namespace

// Group values are spread out into their days. Each day is written once, in the place of its first
// mention: weekend_day followed by weekday gives SA,SU,MO,TU,WE,TH,FR. An empty list gives an
// empty text.
std::string JoinRRuleDayCodes(const std::vector<ews::day_of_week>& days)
{
    bool set[7] = {};
    std::vector<std::string> codes;
    const auto add = [&](int day) {
        if (!set[day]) {
            set[day] = true;
            codes.push_back(DayCode(static_cast<ews::day_of_week>(day)));
        }
    };
    for (const auto day : days) {
        switch (day) {
        case ews::day_of_week::day:
            for (int d = 0; d < 7; ++d)
                add(d);
            break;
        case ews::day_of_week::weekday:
            for (int d = 1; d <= 5; ++d)
                add(d);
            break;
        case ews::day_of_week::weekend_day:
            add(6);
            add(0);
            break;
        default:
            if (static_cast<int>(day) >= 0 && static_cast<int>(day) < 7)
                add(static_cast<int>(day));
        }
    }
    std::string out;
    for (const auto& code : codes)
        out += (out.empty() ? "" : ",") + code;
    return out;
}

// BYSETPOS picks from the days that BYDAY names within the period: with MO,TU,WE,TH,FR and -1 it
// is the last working day. The return after the switch covers a value outside the enumeration.
std::string RRuleSetPosText(ews::day_of_week_index index)
{
    switch (index) {
    case ews::day_of_week_index::first: return "1";
    case ews::day_of_week_index::second: return "2";
    case ews::day_of_week_index::third: return "3";
    case ews::day_of_week_index::fourth: return "4";
    case ews::day_of_week_index::last: return "-1";
    }
    return "1";
}

std::string WriteAttachmentProperty(const ews::attachment& fetched)
{
    // The attachment must already carry its content, as WriteAttachment fetches it; one without a
    // type is written as plain bytes.
    std::string type = fetched.content_type();
    if (type.empty())
        type = "application/octet-stream";
    std::string out = "\r\nATTACH;FMTYPE=" + CardParameterValue(type);
    if (const std::string name = CardParameterValue(fetched.name()); !name.empty())
        out += ";X-FILENAME=\"" + name + "\"";
    out += ";ENCODING=BASE64;VALUE=BINARY:";
    std::string content = fetched.content();
    // White space inside the Base64 text is dropped first, so that old line breaks do not mix with
    // those of the new lines.
    content.erase(std::remove_if(content.begin(), content.end(),
                                 [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }),
                  content.end());
    AppendBase64Lines(content, out);
    return out;
}

// An empty runner is accepted here. WriteAttachment and WriteModifiedInstance answer
// OperationFailed without one, so only an item that has neither attachments nor modified
// occurrences can then be converted.
EWSAppointmentToICSConverter::EWSAppointmentToICSConverter(EWSServiceRunner runner) : runner_(std::move(runner)) {}

// Tries the strict UTC form first, as it needs no library parser, and passes other forms on. Empty
// text and text that cannot be read answer false, and the callers then leave the property out.
bool EWSAppointmentToICSConverter::GetCalendarDateTime(const std::string& text, int64_t& time)
{
    if (text.empty())
        return false;
    if (ReadUTCText(text, time))
        return true;
    try {
        const std::string value = ews::to_ical_date_time_string(ews::date_time(text));
        // EWS sends UTC; a value without a zone is read as UTC as well.
        time = Utilities::ParseICalDateTime(value, icu::TimeZone::getGMT());
        // A time of 0 counts as a failure unless the text itself names 1 January 1970, for which 0
        // can be the right value.
        return time != 0 || value.rfind("19700101", 0) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

int EWSAppointmentToICSConverter::Convert(std::ostream& output, const ews::calendar_item& item,
                                          const std::shared_ptr<DraveneCommon::ICancelable>&,
                                          const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    std::string events;
    if (const int result = WriteEvent(events, item, log); result != OperationSuccess)
        return result;
    std::vector<ews::occurrence_info> modified;
    // If the list cannot be read, the series is still written, only without its changed instances.
    try {
        modified = item.get_modified_occurrences();
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Modified occurrences of the event left out: ") + error.what());
    }
    for (const auto& occurrence : modified)
        if (const int result = WriteModifiedInstance(events, item, occurrence, log); result != OperationSuccess)
            return result;
    output.write(events.data(), static_cast<std::streamsize>(events.size()));
    return OperationSuccess;
}

int EWSAppointmentToICSConverter::WriteModifiedInstance(std::string& out, const ews::calendar_item& series,
                                                        const ews::occurrence_info& occurrence,
                                                        const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    if (!runner_)
        return OperationFailed;
    std::string event;
    const int code = runner_([&](std::shared_ptr<ews::basic_service> service) -> int {
        // Starts empty, so that a repeated call by the runner does not add to the text of an
        // earlier one.
        event.clear();
        try {
            const ews::calendar_item fetched =
                service->get_calendar_item(occurrence.get_item_id(), ews::base_shape::all_properties);
            // The fetched item supplies the content, the series its UID and all-day flag, and the
            // original start becomes the RECURRENCE-ID. WriteEvent calls the runner again for
            // attachments, so the runner must allow a call from inside a call.
            return WriteEvent(event, fetched, log, &series, occurrence.get_original_start().to_string());
        } catch (const ews::exchange_error& error) {
            event.clear();
            // An occurrence that is gone from the server is no error: `event` is empty by now, so
            // success adds nothing and the other occurrences are still written.
            if (error.code() == ews::response_code::ErrorItemNotFound || IsLostObjectError(error))
                return OperationSuccess;
            // An error that may pass is reported apart from a lasting one, so that the two can be
            // handled differently. Exceptions other than exchange_error are not caught here and
            // leave through the runner.
            if (IsTransientExchangeError(error) || error.inner_code() == ews::response_code::ErrorDataSourceOperation)
                return OperationInterrupted;
            LogEventLine(log, "[Error] Unhandled exchange-server-error occurred while writing calendar event's modified instance.");
            return OperationFailed;
        }
    });
    if (code == OperationSuccess)
        out += event;
    return code;
}

int EWSAppointmentToICSConverter::WriteEvent(std::string& out, const ews::calendar_item& item,
                                             const std::shared_ptr<DraveneCommon::ILogger>& log,
                                             const ews::calendar_item* series, const std::string& originalStart)
{
    // A modified occurrence is placed in its series' zones, so that its RECURRENCE-ID matches the
    // series' DTSTART form.
    const ews::calendar_item& zoneSource = series != nullptr ? *series : item;
    Zones zones;
    zones.event = ZoneOfName(EventText(zoneSource, "TimeZone"), log);
    std::string startZoneName, endZoneName;
    // Either call may throw. A name read before that stays in use, and what is missing falls back
    // inside Zones.
    try {
        startZoneName = item.get_start_time_zone_id();
        endZoneName = item.get_end_time_zone_id();
    } catch (const std::exception&) {
    }
    if (!startZoneName.empty())
        zones.start = ResolvedZone(startZoneName);
    if (!endZoneName.empty())
        zones.end = ResolvedZone(endZoneName);
    if (!zones.event && zones.start)
        zones.event.reset(zones.start->clone());
    // An occurrence takes this flag from its series: where the series has dates, its RECURRENCE-ID
    // must be a date too.
    const bool allDay = EventText(zoneSource, "IsAllDayEvent") == "true";

    std::string event = "BEGIN:VEVENT";
    // The UID is what ties a changed occurrence to its series, so the series' own comes first.
    // Failing both, it is made from the item id, again that of the series for an occurrence.
    std::string uid = EventText(zoneSource, "UID");
    if (uid.empty())
        uid = EventText(item, "UID");
    if (uid.empty())
        uid = CardStableUID(zoneSource.get_item_id().id());
    event += "\r\nUID:" + CardTextValue(uid);
    if (series != nullptr) {
        // RECURRENCE-ID names the instance by the start the rule gave it, even when DTSTART below
        // has been moved to another time.
        int64_t original = 0;
        if (GetCalendarDateTime(originalStart, original))
            event += TimeProperty("RECURRENCE-ID", original, zones.Start(), allDay);
    }
    if (const std::string subject = CardTextValue(EventText(item, "Subject")); !subject.empty())
        event += "\r\nSUMMARY:" + subject;
    // CREATED, DTSTAMP and LAST-MODIFIED must be in UTC in iCalendar, so they are written with a
    // null zone and never as dates, even for an all-day event.
    int64_t time = 0;
    if (GetCalendarDateTime(EventText(item, "DateTimeCreated"), time))
        event += TimeProperty("CREATED", time, nullptr, false);
    std::string stamp = EventText(item, "DateTimeStamp");
    if (stamp.empty())
        stamp = EventText(item, "DateTimeCreated");
    if (GetCalendarDateTime(stamp, time))
        event += TimeProperty("DTSTAMP", time, nullptr, false);
    if (GetCalendarDateTime(EventText(item, "LastModifiedTime"), time))
        event += TimeProperty("LAST-MODIFIED", time, nullptr, false);
    if (GetCalendarDateTime(EventText(item, "Start"), time))
        event += TimeProperty("DTSTART", time, zones.Start(), allDay);
    if (GetCalendarDateTime(EventText(item, "End"), time))
        event += TimeProperty("DTEND", time, zones.End(), allDay);
    try {
        const ews::free_busy_status status = item.get_legacy_free_busy_status();
        // TRANSP knows just two values, so each status other than free blocks the time; the X-
        // property keeps the exact status.
        event += status == ews::free_busy_status::free ? "\r\nTRANSP:TRANSPARENT" : "\r\nTRANSP:OPAQUE";
        event += "\r\nX-ORDV-TRANSP:" + ews::internal::enum_to_string(status);
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Exception while reading free_busy_status: ") + error.what());
    }
    const std::string importance = EventText(item, "Importance");
    // A missing or unknown importance stays Normal; only the unknown one is logged.
    CardImportance level = CardImportance::Normal;
    if (importance == "Low")
        level = CardImportance::Low;
    else if (importance == "High")
        level = CardImportance::High;
    else if (!importance.empty() && importance != "Normal")
        LogEventLine(log, "[Info] Unknown importance of the event, written as normal: " + importance);
    event += "\r\nPRIORITY:" + std::to_string(CardPriority(level));
    // An iCalendar integer is a signed 32-bit number, hence the limit. ParseUnsigned may leave
    // part of a number behind ("12x" leaves 12), so the value is set back to 0.
    uint64_t sequence = 0;
    if (const std::string text = EventText(item, "AppointmentSequenceNumber");
        !text.empty() && (!ParseUnsigned(text, sequence) || sequence > 0x7FFFFFFF)) {
        LogEventLine(log, "[Info] Sequence number of the event is not a number, written as 0: " + text);
        sequence = 0;
    }
    event += "\r\nSEQUENCE:" + std::to_string(sequence);
    std::vector<std::string> categories;
    try {
        categories = item.get_categories();
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Categories of the event left out: ") + error.what());
    }
    if (!categories.empty())
        event += "\r\nCATEGORIES:" + CardTextList(categories);
    try {
        if (const rapidxml::ns_node* organizer = EventChild(item, "Organizer")) {
            const rapidxml::ns_node* box = ews::internal::first_child_named(organizer, "Mailbox");
            if (box != nullptr) {
                const ews::mailbox mailbox = ews::mailbox::from_xml_element(box);
                // A mailbox with neither an address nor an id names no one, and no ORGANIZER is
                // written for it.
                if (!mailbox.value().empty() || !mailbox.id().id().empty()) {
                    event += "\r\nORGANIZER";
                    if (const std::string name = CardParameterValue(mailbox.name()); !name.empty())
                        event += ";CN=\"" + name + "\"";
                    event += ":MAILTO:" + CardParameterValue(mailbox.value());
                }
            }
        }
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Exception while reading organizer: ") + error.what());
    }
    const bool rsvp = EventText(item, "IsResponseRequested") == "true";
    // Resources share the role of the required attendees; CUTYPE=RESOURCE, which WriteAttendee
    // adds for them, tells the two apart.
    const std::pair<const char*, const char*> lists[] = {
        {"RequiredAttendees", "REQ-PARTICIPANT"}, {"OptionalAttendees", "OPT-PARTICIPANT"}, {"Resources", "REQ-PARTICIPANT"}};
    for (const auto& [list, role] : lists) {
        // The try stands inside the loop, so an unreadable list does not cost the lists after it.
        try {
            for (const auto& attendee : item.get_attendees(list))
                WriteAttendee(event, attendee, role, std::strcmp(list, "Resources") == 0, rsvp);
        } catch (const std::exception& error) {
            LogEventLine(log, std::string("[Info] Attendees of the event left out: ") + error.what());
        }
    }
    WriteDescription(event, item, log);
    if (const std::string location = CardTextValue(EventText(item, "Location")); !location.empty())
        event += "\r\nLOCATION:" + location;
    ews::calendar_item_type type = ews::calendar_item_type::single;
    try {
        type = item.get_calendar_item_type();
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Unknown calendar item type, written as a single event: ") + error.what());
    }
    // Only the master of a series gets a rule. A changed occurrence is one instance of it, and an
    // RRULE there would describe a series of its own.
    if (series == nullptr && type == ews::calendar_item_type::recurring_master)
        WriteRecurrence(event, item, zones, allDay, log);
    if (EventText(item, "ReminderIsSet") == "true") {
        // 15 is used when the reminder is set but its minutes are missing or unusable. It is
        // assigned again after a failure, since ParseUnsigned may have changed it.
        uint64_t minutes = 15;
        if (const std::string text = EventText(item, "ReminderMinutesBeforeStart");
            !text.empty() && (!ParseUnsigned(text, minutes) || minutes > 0xFFFFFFFFu)) {
            LogEventLine(log, "[Info] Reminder minutes of the event are not a number, written as 15: " + text);
            minutes = 15;
        }
        // The minus sign places the alarm before the start: 30 minutes become -PT30M.
        event += "\r\nBEGIN:VALARM\r\nTRIGGER;RELATED=START:-PT" + std::to_string(minutes) +
                 "M\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nEND:VALARM";
    }
    std::vector<ews::attachment> attachments;
    try {
        attachments = item.get_attachments();
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Attachments of the event left out: ") + error.what());
    }
    // An unreadable list only loses the attachments, but a listed one that cannot be fetched ends
    // the whole event. `out` is untouched at this point, so no half-written VEVENT is left behind.
    for (const auto& attachment : attachments)
        if (const int result = WriteAttachment(event, attachment, log); result != OperationSuccess)
            return result;
    event += "\r\nEND:VEVENT\r\n";
    out += event;
    return OperationSuccess;
}

void EWSAppointmentToICSConverter::WriteAttendee(std::string& out, const ews::attendee& attendee, const char* role,
                                                 bool resource, bool rsvp)
{
    const ews::mailbox& mailbox = attendee.get_mailbox();
    out += std::string("\r\nATTENDEE;ROLE=") + role;
    if (const std::string name = CardParameterValue(mailbox.name()); !name.empty())
        out += ";CN=\"" + name + "\"";
    // The item has one setting for wanted responses; it is repeated on each attendee.
    out += rsvp ? ";RSVP=TRUE" : ";RSVP=FALSE";
    switch (attendee.get_response_type()) {
    case ews::response_type::tentative: out += ";PARTSTAT=TENTATIVE"; break;
    case ews::response_type::accept: out += ";PARTSTAT=ACCEPTED"; break;
    case ews::response_type::decline: out += ";PARTSTAT=DECLINED"; break;
    // A response other than the three above counts as not given yet.
    default: out += ";PARTSTAT=NEEDS-ACTION"; break;
    }
    // A resource is marked as such even when its mailbox is a group. For a person CUTYPE is left
    // out, as iCalendar then assumes an individual.
    if (resource)
        out += ";CUTYPE=RESOURCE";
    else if (mailbox.mailbox_type() == "ContactGroup" || mailbox.mailbox_type() == "PublicGroup")
        out += ";CUTYPE=GROUP";
    // An address is a URI: nothing in it may end the line.
    out += ":MAILTO:" + CardParameterValue(mailbox.value());
}

void EWSAppointmentToICSConverter::WriteDescription(std::string& out, const ews::calendar_item& item,
                                                    const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    ews::body body;
    try {
        body = item.get_body();
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Body of the event left out: ") + error.what());
        return;
    }
    if (body.content().empty())
        return;
    // Starts as the body as it is, so that HTML which cannot be converted is still written, markup
    // included, instead of being lost.
    std::string plain = body.content();
    if (body.type() == ews::body_type::html) {
        std::string converted;
        if (ConvertHTMLToPlainText(body.content(), converted))
            plain = converted;
    }
    // The value starts on a folded line: a reader removes the line break and the one space after
    // it, so neither becomes part of the text.
    out += "\r\nDESCRIPTION:\r\n " + CardTextValue(plain);
    if (body.type() == ews::body_type::html)
        out += "\r\nX-ORDV-DESCRIPTION-HTML:\r\n " + CardTextValue(body.content());
}

void EWSAppointmentToICSConverter::WriteRecurrence(std::string& out, const ews::calendar_item& item, const Zones& zones,
                                                   bool allDay, const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    const rapidxml::ns_node* recurrence = EventChild(item, "Recurrence");
    std::unique_ptr<ews::recurrence_pattern> pattern;
    std::unique_ptr<ews::recurrence_range> range;
    try {
        if (recurrence != nullptr) {
            pattern = ews::recurrence_pattern::from_xml_element(*recurrence);
            range = ews::recurrence_range::from_xml_element(*recurrence);
        }
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Recurrence of the series could not be read: ") + error.what());
        // The pattern is dropped even if only the range was unreadable: a rule written without its
        // end would repeat forever. A missing Recurrence element leaves the pattern null as well
        // and takes the same way out.
        pattern.reset();
    }
    if (!pattern) {
        LogEventLine(log, "[Info] Recurring series without a recurrence: written as its first occurrence.");
        return;
    }
    // RRULE allows no interval of 0, so 0 is written as 1.
    const auto interval = [](uint32_t value) { return std::to_string(value == 0 ? 1 : value); };
    const auto monthDay = [](uint32_t day) {
        // Exchange places a day beyond the month's end on its last day.
        day = std::clamp<uint32_t>(day, 1, 31);
        if (day <= 28)
            return "BYMONTHDAY=" + std::to_string(day);
        // Day 31 gives BYMONTHDAY=28,29,30,31;BYSETPOS=-1, the last of those days that the month
        // has: the 30th in April. BYMONTHDAY=31 alone would skip April altogether.
        std::string days;
        for (uint32_t d = 28; d <= day; ++d)
            days += (days.empty() ? "" : ",") + std::to_string(d);
        return "BYMONTHDAY=" + days + ";BYSETPOS=-1";
    };
    std::string rule;
    if (const auto* daily = dynamic_cast<const ews::daily_recurrence*>(pattern.get())) {
        rule = "FREQ=DAILY;INTERVAL=" + interval(daily->get_interval());
    } else if (const auto* weekly = dynamic_cast<const ews::weekly_recurrence*>(pattern.get())) {
        const std::string days = JoinRRuleDayCodes(weekly->get_days_of_week());
        rule = "FREQ=WEEKLY;INTERVAL=" + interval(weekly->get_interval());
        if (!days.empty())
            rule += ";BYDAY=" + days;
        // The first day of the week matters once the interval is over 1, as it decides which days
        // fall into the same week.
        if (const std::string start = DayCode(weekly->get_first_day_of_week()); !start.empty())
            rule += ";WKST=" + start;
    } else if (const auto* relMonthly = dynamic_cast<const ews::relative_monthly_recurrence*>(pattern.get())) {
        // The index picks one day out of the month's matching ones: weekday with last gives
        // BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1.
        rule = "FREQ=MONTHLY;INTERVAL=" + interval(relMonthly->get_interval()) +
               ";BYDAY=" + JoinRRuleDayCodes({relMonthly->get_days_of_week()}) +
               ";BYSETPOS=" + RRuleSetPosText(relMonthly->get_day_of_week_index());
    } else if (const auto* absMonthly = dynamic_cast<const ews::absolute_monthly_recurrence*>(pattern.get())) {
        rule = "FREQ=MONTHLY;INTERVAL=" + interval(absMonthly->get_interval()) + ";" +
               monthDay(absMonthly->get_day_of_month());
    } else if (const auto* relYearly = dynamic_cast<const ews::relative_yearly_recurrence*>(pattern.get())) {
        // The library's months count from 0 here, those of iCalendar from 1. No INTERVAL is
        // written, which means every year.
        rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(static_cast<int>(relYearly->get_month()) + 1) +
               ";BYDAY=" + JoinRRuleDayCodes({relYearly->get_days_of_week()}) +
               ";BYSETPOS=" + RRuleSetPosText(relYearly->get_day_of_week_index());
    } else if (const auto* absYearly = dynamic_cast<const ews::absolute_yearly_recurrence*>(pattern.get())) {
        rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(static_cast<int>(absYearly->get_month()) + 1) +
               ";BYMONTHDAY=" + std::to_string(std::clamp<uint32_t>(absYearly->get_day_of_month(), 1, 31));
    }
    // A rule may have COUNT or UNTIL but not both. A range of neither kind, or none at all, adds
    // nothing, and the series has no end. COUNT is at least 1.
    if (const auto* numbered = dynamic_cast<const ews::numbered_recurrence_range*>(range.get())) {
        rule += ";COUNT=" + std::to_string(std::max<uint32_t>(1, numbered->get_number_of_occurrences()));
    } else if (const auto* ending = dynamic_cast<const ews::end_date_recurrence_range*>(range.get())) {
        // The end date is a day of the event's zone; every occurrence that starts on it belongs
        // to the series.
        const std::string text = ending->get_end_date().to_string();
        // Collects the digits of the first 10 characters, so 2024-05-31 becomes 20240531 whatever
        // follows it.
        std::string digits;
        for (size_t i = 0; i < text.size() && i < 10; ++i)
            if (text[i] >= '0' && text[i] <= '9')
                digits += text[i];
        if (digits.size() == 8) {
            // UNTIL must be of the same kind as DTSTART: a date for an all-day series, otherwise a
            // time, which is given in UTC.
            if (allDay) {
                rule += ";UNTIL=" + digits;
            } else {
                const icu::TimeZone* zone = zones.Start() != nullptr ? zones.Start() : icu::TimeZone::getGMT();
                // The last second of the end day in the start's zone, turned into UTC below: 31
                // May 2024 at +2 h becomes 20240531T215959Z. Midnight UTC instead would cut off
                // occurrences late on that day in zones behind UTC.
                const int64_t until = Utilities::ParseICalDateTime(digits + "T235959", zone);
                if (until != 0)
                    rule += ";UNTIL=" + WallClock(until, nullptr, false) + "Z";
            }
        }
    }
    out += "\r\nRRULE:" + rule;

    std::vector<ews::occurrence_info> deleted;
    try {
        deleted = item.get_deleted_occurrences();
    } catch (const std::exception& error) {
        LogEventLine(log, std::string("[Info] Deleted occurrences of the series left out: ") + error.what());
    }
    // An EXDATE removes an occurrence only if it matches its start, so it is written in the same
    // zone and form as DTSTART, one line for each deleted occurrence. A time that cannot be read
    // is passed over.
    for (const auto& occurrence : deleted) {
        int64_t time = 0;
        if (GetCalendarDateTime(occurrence.get_start().to_string(), time))
            out += TimeProperty("EXDATE", time, zones.Start(), allDay);
    }
}

int EWSAppointmentToICSConverter::WriteAttachment(std::string& out, const ews::attachment& attachment,
                                                  const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    if (!runner_)
        return OperationFailed;
    std::string property;
    const int code = runner_([&](std::shared_ptr<ews::basic_service> service) -> int {
        // Cleared on each run, so that a repeated call does not keep the result of an earlier one.
        property.clear();
        try {
            property = WriteAttachmentProperty(service->get_attachment(attachment.id()));
            return OperationSuccess;
        } catch (const ews::exchange_error& error) {
            // An attachment that no longer exists is left out: `property` is still empty, so
            // success adds nothing and the event goes on.
            if (IsLostObjectError(error))
                return OperationSuccess;
            if (IsTransientExchangeError(error) || error.inner_code() == ews::response_code::ErrorDataSourceOperation)
                return OperationInterrupted;
            LogEventLine(log, std::string("[Error] Following exchange-server-error occurred in WriteCalendarEvent: ") +
                                  error.what());
            return OperationFailed;
        }
    });
    // `out` grows only after success; with any other code the caller gives up the whole event.
    if (code == OperationSuccess)
        out += property;
    return code;
}

}  // namespace DraveneMIMEEngineCommon
