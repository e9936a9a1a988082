#include "converters/calendar/ICSToPSTAppointmentConverter.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "assets/ItemReport.h"
#include "converters/calendar/AppointmentZoneBlobs.h"
#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/recurrence/RRuleReader.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/time/CivilDates.h"
#include "core/time/EpochConversions.h"
#include "core/time/ICalDates.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/WindowsTimeZones.h"
#include "core/time/ZoneArithmetic.h"
#include "core/types/OperationResultCode.h"
#include "pst/ltp/Table.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "streams/IStreamCopy.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace icspst {

using namespace PSTAppointment;

constexpr int64_t kDay = 86400;
// Occurrences expanded at most to check a series' deleted and changed dates against.
constexpr size_t kMostCheckedOccurrences = 100000;

DVWString TextValue(const std::string& value)
{
    return DraveneStringUtilities::UTF8ToWide(UnescapeContentLineText(value));
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

int64_t FloorDay(int64_t wall)
{
    return (wall >= 0 ? wall : wall - (kDay - 1)) / kDay * kDay;
}

// A whole decimal number: an optional sign and digits, nothing else.
std::optional<int64_t> WholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    const size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    for (size_t k = at; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
    return std::stoll(text);
}

// The value's form, not its VALUE parameter, tells a date from a date-time: writers put
// "VALUE=DATE" on "20110804T120000" and "VALUE=DATE-TIME" on "20061007", and the value is
// what they meant.
bool IsDateValue(const ICSToPSTAppointmentConverter::TimeText& time)
{
    return time.value.size() == 8;
}

// A time read in the appointment's zone: a DATE is the zone's midnight of that day; a date-time
// with a TZID in that zone (the calendar's own VTIMEZONE first); a floating one in the
// appointment's zone; one with "Z" in UTC.
struct Instant {
    int64_t time = 0;
    bool dateOnly = false;
    bool ok = false;
};

Instant ReadTime(const ICSToPSTAppointmentConverter::TimeText& text, const icu::TimeZone& zone,
                 const CalendarTimeZones& own)
{
    Instant result;
    if (!text.present || text.value.size() < 8)
        return result;
    if (IsDateValue(text)) {
        const std::string& v = text.value;
        if (!std::all_of(v.begin(), v.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
            return result;
        const int year = std::stoi(v.substr(0, 4));
        const int month = std::stoi(v.substr(4, 2));
        const int day = std::stoi(v.substr(6, 2));
        if (month < 1 || month > 12 || day < 1 || day > Utilities::CivilDaysInMonth(year, month))
            return result;
        result.time = Utilities::LocalToUTC(Utilities::CivilDaysFromDate(year, month, day) * kDay, &zone, true);
        result.dateOnly = true;
        result.ok = true;
        return result;
    }
    if (text.value.size() < 15 || (text.value[8] != 'T' && text.value[8] != 't'))
        return result;
    bool dateOnly = false;
    if (InUnreadableZone(text.parameters, &own))
        return result;
    if (!TZIDParameter(text.parameters).empty())
        result.time = ParseEventDateTime(text.parameters, text.value, dateOnly, &own);
    else if (text.value.size() > 15 && (text.value[15] == 'Z' || text.value[15] == 'z'))
        result.time = Utilities::ParseICalDateTime(text.value, nullptr);
    else
        result.time = Utilities::ParseICalDateTimeInZone(text.value, &zone, dateOnly);
    result.ok = true;
    return result;
}

// The appointment's zone: the zone DTSTART's TZID names (the calendar's own definition first),
// UTC for a UTC or floating start and for a TZID that names nothing.
std::unique_ptr<icu::TimeZone> EventZone(const ICSToPSTAppointmentConverter::TimeText& start,
                                         const CalendarTimeZones& own)
{
    const std::string tzid = TZIDParameter(start.parameters);
    if (!tzid.empty()) {
        if (const icu::TimeZone* defined = own.Find(tzid))
            return std::unique_ptr<icu::TimeZone>(defined->clone());
        if (const std::string id = Utilities::ResolveTimeZoneId(tzid); !id.empty())
            return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
        DV_LOG(DraveneCommon::LogDiagnostic, "%s ICSToPSTAppointmentConverter: zone \"%s\" unknown; times kept in UTC\n",
               tzid.substr(0, 80).c_str());
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
}

bool IsUTC(const icu::TimeZone& zone)
{
    return zone.getRawOffset() == 0 && !zone.useDaylightTime();
}

uint32_t WallMinutes(int64_t instant, const icu::TimeZone& zone)
{
    return uint32_t(Utilities::UnixToMinutesSince1601(Utilities::UTCToLocal(instant, &zone, true)));
}

uint32_t WallDayMinutes(int64_t instant, const icu::TimeZone& zone)
{
    return uint32_t(Utilities::UnixToMinutesSince1601(FloorDay(Utilities::UTCToLocal(instant, &zone, true))));
}

// The wall-clock starts (minutes since 1601) of the series' occurrences, up to the day `lastDay`
// or the series' own end.
std::set<uint32_t> OccurrenceTimes(const std::string& rule, int64_t startWall, const RecurrencePatternStruct& pattern,
                                   uint32_t lastDay)
{
    std::set<uint32_t> days;
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.c_str());
    if (recurrence.freq == ICAL_NO_RECURRENCE) {
        icalerror_clear_errno();
        return days;
    }
    // The end is the pattern's: a huge COUNT or a far UNTIL never runs the iterator long.
    recurrence.count = 0;
    recurrence.until = icaltime_null_time();
    icalrecur_iterator* iterator =
        icalrecur_iterator_new(recurrence, icaltime_from_timet_with_zone(static_cast<time_t>(startWall), 0, nullptr));
    if (!iterator) {
        icalerror_clear_errno();
        return days;
    }
    const size_t limit = pattern.EndType == kEndTypeNever ? kMostCheckedOccurrences
                                                          : std::min<size_t>(pattern.OccurrenceCount, kMostCheckedOccurrences);
    for (size_t n = 0; n < limit; ++n) {
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next))
            break;
        const int64_t wall = icaltime_as_timet(next);
        if (uint32_t(Utilities::UnixToMinutesSince1601(FloorDay(wall))) > lastDay)
            break;
        days.insert(uint32_t(Utilities::UnixToMinutesSince1601(wall)));
    }
    icalrecur_iterator_free(iterator);
    return days;
}

// The seconds of a DURATION value; nothing for an empty or unreadable one.
std::optional<int64_t> DurationSeconds(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const icaldurationtype duration = icaldurationtype_from_string(Upper(text).c_str());
    if (icaldurationtype_is_bad_duration(duration)) {
        icalerror_clear_errno();
        return std::nullopt;
    }
    return icaldurationtype_as_int(duration);
}

// Text of the event as a log line quotes it: cut short, control characters as spaces, so that
// it stays inside its line.
std::string ForLog(std::string text)
{
    if (text.size() > 120) {
        // Cut before a character whose bytes would not all fit.
        size_t cut = 120;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

// A wall-clock time (seconds since 1970 of the zone's clock) as the log gives it.
std::string WallTimeForLog(int64_t wall)
{
    const int64_t days = wall >= 0 ? wall / kDay : -((-wall + kDay - 1) / kDay);
    const int64_t minutes = (wall - days * kDay) / 60;
    const Utilities::CivilDate date = Utilities::CivilDateFromDaysAnyDay(days);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld", static_cast<long long>(date.year), date.month,
                  date.day, static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    return text;
}

// The event as the log names it: its summary, for an event without one its UID, and for an
// event without either its start as written.
std::string SummaryForLog(const ICSToPSTAppointmentConverter::Event& event)
{
    if (event.summary && !event.summary->empty())
        return ForLog(DraveneStringUtilities::WideToUTF8(event.summary->substr(0, 80)));
    if (!event.uid.empty())
        return ForLog("UID " + event.uid.substr(0, 80));
    return event.start.present ? ForLog("DTSTART " + event.start.value.substr(0, 40)) : std::string();
}

std::string Latin1(const DVWString& text)
{
    std::string out;
    for (const char16_t c : text)
        out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
}

// A further event of the series' UID and revision that only answers for attendees (an iTIP
// REPLY): no start, summary or rule of its own that differs from the series'.
bool IsReplyTo(const ICSToPSTAppointmentConverter::Event& event, const ICSToPSTAppointmentConverter::Event& series)
{
    const auto same = [](const auto& mine, const auto& theirs) { return !mine || mine == theirs; };
    return event.sequence == series.sequence && !event.attendees.empty() && event.rules.empty() &&
           (!event.start.present || event.start.value == series.start.value) && same(event.summary, series.summary);
}

bool SameAddress(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
               return lower(x) == lower(y);
           });
}

// The attendees a reply names join the series' (its organizer is the series' own); one already
// there takes the reply's answer.
void AddReplyAttendees(const ICSToPSTAppointmentConverter::Event& reply,
                       std::vector<std::pair<CalAddressInfo, bool>>& attendees)
{
    for (const auto& [attendee, organizer] : reply.attendees) {
        if (organizer || attendee.address.empty())
            continue;
        const auto found = std::find_if(attendees.begin(), attendees.end(), [&](const auto& entry) {
            return !entry.second && SameAddress(entry.first.address, attendee.address);
        });
        if (found == attendees.end()) {
            if (attendees.size() < 10000)
                attendees.emplace_back(attendee, false);
        } else if (attendee.partStat != 0) {
            found->first.partStat = attendee.partStat;
        }
    }
}

}  // namespace icspst
}  // namespace

int32_t ReminderMinutesOfTrigger(const std::string& value)
{
    // Letter case does not matter to iCalendar ("-pt5m"); libical reads capitals only.
    const std::string text = icspst::Upper(UnescapeContentLineText(value));
    const icaldurationtype duration = icaldurationtype_from_string(text.c_str());
    if (icaldurationtype_is_bad_duration(duration)) {
        icalerror_clear_errno();
        return 15;
    }
    const int64_t seconds = icaldurationtype_as_int(duration);
    if (seconds >= 0)
        return 0;
    return int32_t(std::min<int64_t>(-seconds / 60, 0x7FFFFFFF));
}

void SetPSTPropertyByType(pstsdk::message& message, uint64_t row, uint32_t tag, const RecipientCellValue& value)
{
    auto table = message.get_recipient_table();
    if (!table->has_column(tag))
        table->add_column(tag);
    const int64_t* number = std::get_if<int64_t>(&value);
    switch (tag & 0xFFFF) {
    case PSTAppointment::kLong:
        if (number)
            table->set_cell_value(row, tag, uint32_t(int32_t(*number)));
        break;
    case PSTAppointment::kBoolean:
        if (number)
            table->set_cell_value(row, tag, uint8_t(*number));
        break;
    case PSTAppointment::kSysTime:
        if (number)
            table->set_cell_value(row, tag, uint64_t((*number + 11644473600LL) * 10000000LL));
        break;
    case PSTAppointment::kUnicode:
        if (const auto* text = std::get_if<DVWString>(&value)) {
            std::vector<uint8_t> bytes;
            for (const char16_t c : *text) {
                bytes.push_back(uint8_t(c));
                bytes.push_back(uint8_t(c >> 8));
            }
            table->write_prop(row, tag, bytes);
        }
        break;
    case PSTAppointment::kBinary:
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value))
            table->write_prop(row, tag, *bytes);
        break;
    default:
        break;
    }
}

ICSToPSTAppointmentConverter::ICSToPSTAppointmentConverter(PSTContextPtr file) : file_(std::move(file)) {}

void ICSToPSTAppointmentConverter::Reset()
{
    events_.clear();
    inEvent_ = false;
    inAlarm_ = false;
    zones_.Clear();
    ICSParser::Reset();
}

void ICSToPSTAppointmentConverter::OnBeginComponent(int kind)
{
    if (kind == CalendarComponents::VTimeZone) {
        zones_.Begin();
    } else if (kind == CalendarComponents::VEvent) {
        events_.emplace_back();
        inEvent_ = true;
    } else if (kind == CalendarComponents::VAlarm) {
        inAlarm_ = inEvent_;
    }
}

void ICSToPSTAppointmentConverter::OnEndComponent(int kind)
{
    if (kind == CalendarComponents::VTimeZone)
        zones_.End();
    else if (kind == CalendarComponents::VEvent)
        inEvent_ = false;
    else if (kind == CalendarComponents::VAlarm)
        inAlarm_ = false;
}

void ICSToPSTAppointmentConverter::OnOtherComponent(bool begin, const std::string& name)
{
    if (CurrentComponent() == CalendarComponents::VTimeZone)
        zones_.AddComponentBoundary(begin, name);
}

void ICSToPSTAppointmentConverter::OnProperty(VCFProperty property, std::string value)
{
    using namespace icspst;
    const int component = CurrentComponent();
    if (component == CalendarComponents::VTimeZone) {
        zones_.AddLine(property.name, property.parameters, value);
        return;
    }
    if (events_.empty())
        return;
    Event& event = events_.back();
    const std::string name = Upper(property.name);
    if (component == CalendarComponents::VAlarm) {
        if (inAlarm_ && name == "TRIGGER") {
            const std::string type = Upper(property.GetParameter("VALUE"));
            event.reminderMinutes = type == "DATE-TIME" ? 15 : ReminderMinutesOfTrigger(value);
        }
        return;
    }
    if (component != CalendarComponents::VEvent || !inEvent_)
        return;
    const auto time = [&] { return TimeText{property.parameters, value, true}; };
    if (name == "ATTENDEE" || name == "ORGANIZER") {
        event.attendees.emplace_back(ParseCalAddress(property.parameters, value), name == "ORGANIZER");
    } else if (name == "UID") {
        event.uid = UnescapeContentLineText(value);
    } else if (name == "SEQUENCE") {
        event.sequence = WholeNumber(UnescapeContentLineText(value)).value_or(0);
    } else if (name == "SUMMARY") {
        event.summary = TextValue(value);
    } else if (name == "LOCATION") {
        event.location = TextValue(value);
    } else if (name == "DESCRIPTION") {
        event.description = TextValue(value);
    } else if (name == "CLASS") {
        event.isPrivate = Upper(UnescapeContentLineText(value)) != "PUBLIC";
    } else if (name == "TRANSP") {
        event.busyStatus = Upper(UnescapeContentLineText(value)) == "TRANSPARENT" ? 0 : 2;
    } else if (name == "PRIORITY") {
        // RFC 5545: 1-4 high, 5 normal, 6-9 low, 0 undefined.
        const std::optional<int64_t> priority = WholeNumber(UnescapeContentLineText(value));
        event.importance = !priority || *priority < 1 || *priority > 9 ? 1 : *priority < 5 ? 2 : *priority == 5 ? 1 : 0;
    } else if (name == "CREATED") {
        event.created = time();
    } else if (name == "LAST-MODIFIED") {
        event.modified = time();
    } else if (name == "DTSTART" || name == "DTEND") {
        // An event has one of each; of lines repeated, the first counts.
        TimeText& held = name == "DTSTART" ? event.start : event.end;
        if (!held.present)
            held = time();
    } else if (name == "DURATION") {
        event.duration = UnescapeContentLineText(value);
    } else if (name == "RECURRENCE-ID") {
        event.recurrenceId = time();
    } else if (name == "RRULE") {
        if (event.rules.size() < 16)
            event.rules.push_back(UnescapeContentLineText(value));
    } else if (name == "RDATE" || name == "EXRULE") {
        event.extraDateLines = true;
    } else if (name == "STATUS") {
        event.cancelled = Upper(UnescapeContentLineText(value)) == "CANCELLED";
    } else if (name == "EXDATE") {
        // Each date keeps the TZID and VALUE of its own line.
        for (const std::string& piece : SplitContentLineValue(value, ','))
            if (event.exceptionDates.size() < 10000)
                event.exceptionDates.push_back(TimeText{property.parameters, piece, true});
    } else if (name == "CATEGORIES") {
        if (!event.categories)
            event.categories.emplace();
        for (const std::string& piece : SplitContentLineValue(value, ','))
            if (!piece.empty())
                event.categories->push_back(DraveneStringUtilities::UTF8ToWide(piece));
    }
}

int ICSToPSTAppointmentConverter::Prepare(std::istream& text, Plan& plan)
{
    if (const int parsed = Parse(LockDataStream(CopyIStreamToMemory(text))); parsed != 0) {
        const std::string reason = "the text is no iCalendar text that can be read: the event is not written";
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSToPSTAppointmentConverter: %s\n", reason.c_str());
        plan.refusals.push_back(reason);
        return parsed;
    }

    // The series is the first event without RECURRENCE-ID, in its latest revision: a calendar
    // that keeps every revision of an event gives each its own SEQUENCE.
    const Event* master = nullptr;
    for (const Event& event : events_)
        if (!event.recurrenceId.present &&
            (!master || (event.uid == master->uid && event.sequence > master->sequence)))
            master = &event;
    if (!master && !events_.empty()) {
        // An occurrence kept apart from its series (a backup holds each archive item on its own):
        // it is an appointment at its own times rather than an item lost.
        master = &events_.front();
        DV_LOG(DraveneCommon::LogDiagnostic,
               "%s ICSToPSTAppointmentConverter: an occurrence without its series is written as a single appointment\n");
    }
    if (!master) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSToPSTAppointmentConverter: the text holds no event to write\n");
        plan.refusals.push_back("the text holds no event to write");
        return DraveneCommon::OperationFailed;
    }
    // Times in a zone that cannot be read would be written hours off.
    for (const TimeText* time : {&master->start, &master->end})
        if (time->present && InUnreadableZone(time->parameters, &zones_)) {
            const std::string text = "the zone \"" + icspst::ForLog(TZIDParameter(time->parameters)) + "\" of \"" +
                                     icspst::SummaryForLog(*master) + "\" cannot be read: the event is not written";
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSToPSTAppointmentConverter: %s\n", text.c_str());
            plan.refusals.push_back(text);
            return DraveneCommon::OperationFailed;
        }
    plan.attendees = master->attendees;
    std::vector<const Event*> changed;
    for (const Event& event : events_) {
        if (&event == master)
            continue;
        if (!event.recurrenceId.present && event.uid == master->uid && icspst::IsReplyTo(event, *master)) {
            // The answers of attendees (a calendar of iTIP replies) belong to the one event.
            icspst::AddReplyAttendees(event, plan.attendees);
        } else if (!event.recurrenceId.present && event.uid == master->uid) {
            // The event left out is named by its own summary where it has another than the series.
            const std::string own = icspst::SummaryForLog(event);
            const std::string series = icspst::SummaryForLog(*master);
            const std::string text = "a further event " + (own != series ? "\"" + own + "\" " : std::string()) +
                                     "of \"" + series + "\" without RECURRENCE-ID (SEQUENCE " + std::to_string(event.sequence) +
                                     ", the series is SEQUENCE " + std::to_string(master->sequence) + ") is left out";
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSToPSTAppointmentConverter: %s\n", text.c_str());
            plan.refusals.push_back(text);
        } else if (!event.recurrenceId.present) {
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s ICSToPSTAppointmentConverter: a further event without RECURRENCE-ID is left out\n");
        } else if (event.uid != master->uid)
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s ICSToPSTAppointmentConverter: a changed occurrence of another series is left out\n");
        else
            changed.push_back(&event);
    }
    MakePlan(*master, changed, plan);
    return 0;
}

int ICSToPSTAppointmentConverter::Convert(std::istream& text, pstsdk::message& target, const LoggerPtr& logger)
{
    Plan plan;
    const int prepared = Prepare(text, plan);
    if (logger)
        for (const std::string& refusal : plan.refusals)
            logger->Log(u"[Info] The appointment: " + DraveneStringUtilities::UTF8ToWide(refusal), true, true);
    if (prepared != 0) {
        // The run's line for the failed item gives the reason.
        NoteItemReadFailure(plan.refusals.empty() ? std::string("the event could not be read") : plan.refusals.back());
        return prepared;
    }
    Write(target, plan);
    return 0;
}

void ICSToPSTAppointmentConverter::MakePlan(const Event& master, const std::vector<const Event*>& changed,
                                            Plan& plan) const
{
    using namespace icspst;
    plan.master = &master;
    plan.zone = EventZone(master.start, zones_);
    const std::unique_ptr<icu::TimeZone>& zone = plan.zone;
    const Instant startTime = ReadTime(master.start, *zone, zones_);
    const bool allDay = startTime.ok && startTime.dateOnly;
    int64_t start = startTime.ok ? startTime.time : 0;
    int64_t end = start;
    if (const Instant e = ReadTime(master.end, *zone, zones_); e.ok) {
        end = e.time;
    } else if (const std::optional<int64_t> length = DurationSeconds(master.duration)) {
        end = start + *length;
    } else if (allDay) {
        end = Utilities::LocalToUTC(Utilities::UTCToLocal(start, zone.get(), true) + kDay, zone.get(), true);
    }

    // The recurrence, worked out whole before anything is written. An Outlook series holds one
    // rule: the rules together where one rule says them all, else the first the pattern can
    // express; every other one is named in the log.
    const std::string summary = SummaryForLog(master);
    std::vector<std::string> rules = master.rules;
    if (std::optional<std::string> merged = MergeRRules(rules))
        rules.assign(1, std::move(*merged));
    std::shared_ptr<AppointmentRecurrencePatternStruct> pattern;
    const std::string* rule = nullptr;
    if (startTime.ok)
        for (const std::string& candidate : rules) {
            pattern = RRuleToAppointmentRecurrencePatternStruct(candidate, start, end, zone.get());
            if (pattern && pattern->RecurrencePattern) {
                rule = &candidate;
                break;
            }
            pattern.reset();
        }
    // What the appointment leaves out of the event goes to the application log and to the
    // plan, whose caller names it in the log of the run.
    const auto refuse = [&plan](const std::string& text) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ICSToPSTAppointmentConverter::MakePlan - %s\n", text.c_str());
        plan.refusals.push_back(text);
    };
    for (const std::string& other : rules) {
        if (rule && other == *rule)
            continue;
        if (rule)
            refuse("the rule \"" + ForLog(other) + "\" of \"" + summary + "\" is left out: an Outlook series holds the one rule \"" +
                   ForLog(*rule) + "\"");
        else
            refuse("the rule \"" + ForLog(other) + "\" of \"" + summary + "\" is no Outlook series: written as a single appointment");
    }
    if (master.extraDateLines)
        refuse("the RDATE and EXRULE dates of \"" + summary + "\" are left out: an Outlook series holds none");
    if (pattern) {
        RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        // Outlook moves a monthly day that a month lacks to the month's last day; the rule skips
        // those months.
        if (p.RecurFrequency == kRecurFrequencyMonthly && p.PatternType == kPatternTypeMonth && p.PatternTypeSpecific >= 29 &&
            Upper(*rule).find("BYSETPOS") == std::string::npos)
            refuse("the rule \"" + ForLog(*rule) + "\" of \"" + summary + "\" skips the months without day " +
                   std::to_string(p.PatternTypeSpecific) + ": an Outlook series has its occurrence on their last day instead");
        // A start that is no occurrence of the rule: the appointment begins, as Outlook's do, on
        // the series' first occurrence.
        int64_t startWall = Utilities::UTCToLocal(start, zone.get(), true);
        const int64_t firstWall = Utilities::MinutesSince1601ToUnix(p.StartDate) + int64_t{pattern->StartTimeOffset} * 60;
        if (firstWall > startWall) {
            // iCalendar readers count DTSTART as an occurrence of its own; an Outlook series
            // cannot hold one off its pattern.
            refuse("the start of \"" + summary + "\" (" + WallTimeForLog(startWall) +
                   ") is no occurrence of its rule: the series begins on its first occurrence (" +
                   WallTimeForLog(firstWall) + ")");
            const int64_t length = end - start;
            start = Utilities::LocalToUTC(firstWall, zone.get(), true);
            end = start + length;
            startWall = firstWall;
        }
        struct Change {
            const Event* event;
            uint32_t original, start, end;
            bool allDay;
        };
        std::vector<Change> changes;
        std::vector<uint32_t> cancelled;
        uint32_t lastDay = 0;
        for (const Event* event : changed) {
            const Instant original = ReadTime(event->recurrenceId, *zone, zones_);
            const Instant from = ReadTime(event->start, *zone, zones_);
            if (!original.ok || (!from.ok && !event->cancelled)) {
                refuse("a changed occurrence of \"" + summary + "\" without a readable date is left out");
                continue;
            }
            // A changed occurrence that starts rules of its own (this and the later ones, as
            // writers split a series) keeps only its own dates.
            if (!event->rules.empty())
                refuse("the rule \"" + ForLog(event->rules.front()) + "\" of a changed occurrence of \"" + summary +
                       "\" is left out: an Outlook series holds one rule");
            lastDay = std::max(lastDay, WallDayMinutes(original.time, *zone));
            // A cancelled occurrence is one the series no longer has.
            if (event->cancelled) {
                cancelled.push_back(WallDayMinutes(original.time, *zone));
                continue;
            }
            // A DATE start is an all-day occurrence, of one day unless its end says more; a
            // date-time one of the series' length.
            const bool ownAllDay = from.dateOnly;
            int64_t to = from.time + (ownAllDay == allDay ? end - start : 0);
            if (const Instant e = ReadTime(event->end, *zone, zones_); e.ok)
                to = e.time;
            else if (const std::optional<int64_t> length = DurationSeconds(event->duration))
                to = from.time + *length;
            else if (ownAllDay != allDay)
                to = ownAllDay ? Utilities::LocalToUTC(Utilities::UTCToLocal(from.time, zone.get(), true) + kDay,
                                                       zone.get(), true)
                               : from.time;
            changes.push_back({event, WallMinutes(original.time, *zone), WallMinutes(from.time, *zone),
                               WallMinutes(std::max(to, from.time), *zone), ownAllDay});
        }
        struct Deleted {
            uint32_t minutes;
            bool wholeDay;  // a DATE: the occurrence of that day, whatever its time
        };
        std::vector<Deleted> deleted;
        for (const TimeText& date : master.exceptionDates)
            if (const Instant d = ReadTime(date, *zone, zones_); d.ok) {
                deleted.push_back({d.dateOnly ? WallDayMinutes(d.time, *zone) : WallMinutes(d.time, *zone), d.dateOnly});
                lastDay = std::max(lastDay, deleted.back().minutes / 1440 * 1440);
            }
        // Occurrence starts by their day: rules of a day or longer have one a day at most.
        std::map<uint32_t, uint32_t> occurrences;
        for (const uint32_t at : OccurrenceTimes(*rule, startWall, p, lastDay))
            occurrences.emplace(at / 1440 * 1440, at);
        // Dates that match no occurrence would make readers drop occurrences that exist. An
        // EXDATE date-time is the occurrence that starts then, as iCalendar readers take it.
        std::set<uint32_t> deletedDays;
        for (const Deleted& date : deleted) {
            const auto found = occurrences.find(date.minutes / 1440 * 1440);
            if (found != occurrences.end() && (date.wholeDay || found->second == date.minutes))
                deletedDays.insert(found->first);
            else
                DV_LOG(DraveneCommon::LogDiagnostic,
                       "%s ICSToPSTAppointmentConverter: an EXDATE on no occurrence of the series is left out\n");
        }
        for (const uint32_t day : cancelled)
            if (occurrences.count(day))
                deletedDays.insert(day);
        std::vector<Change> kept;
        // The kept change of each original day, by its place in `kept`.
        std::map<uint32_t, size_t> originalDays;
        std::set<uint32_t> originals;
        for (Change change : changes) {
            const uint32_t day = change.original / 1440 * 1440;
            const auto found = occurrences.find(day);
            // The blob counts its changed occurrences in 16 bits.
            if (found == occurrences.end() || deletedDays.count(day) || originals.size() >= 0xFFFF) {
                refuse("a changed occurrence of \"" + summary + "\" on no occurrence of the series is left out");
                continue;
            }
            // The occurrence it replaces, at the series' own time of that day.
            change.original = found->second;
            // Two changes of one occurrence are revisions of it: the latest (by SEQUENCE) counts.
            if (const auto same = originalDays.find(day); same != originalDays.end()) {
                Change& other = kept[same->second];
                if (change.event->sequence > other.event->sequence)
                    std::swap(change, other);
                refuse("an earlier revision (SEQUENCE " + std::to_string(change.event->sequence) +
                       ") of the changed occurrence \"" + SummaryForLog(*change.event) + "\" of \"" + summary +
                       "\" is left out");
                continue;
            }
            originals.insert(day);
            originalDays.emplace(day, kept.size());
            kept.push_back(change);
        }
        std::sort(kept.begin(), kept.end(), [](const Change& a, const Change& b) { return a.start < b.start; });
        // A changed occurrence's original day is deleted too, and its new day listed as modified.
        deletedDays.insert(originals.begin(), originals.end());
        p.DeletedInstanceDates.assign(deletedDays.begin(), deletedDays.end());
        p.DeletedInstanceCount = uint32_t(p.DeletedInstanceDates.size());
        // One date per exception record, two changes moved onto one day included: readers take
        // the records only when the two counts agree.
        p.ModifiedInstanceDates.clear();
        for (const Change& change : kept)
            p.ModifiedInstanceDates.push_back(change.start / 1440 * 1440);
        std::sort(p.ModifiedInstanceDates.begin(), p.ModifiedInstanceDates.end());
        p.ModifiedInstanceCount = uint32_t(p.ModifiedInstanceDates.size());
        pattern->ExceptionInfo.clear();
        pattern->ExtendedException.clear();
        for (const Change& change : kept) {
            ExceptionInfoStruct info;
            ExtendedExceptionStruct extended;
            info.StartDateTime = extended.StartDateTime = change.start;
            info.EndDateTime = extended.EndDateTime = change.end;
            info.OriginalStartDate = extended.OriginalStartDate = change.original;
            if (change.event->summary && change.event->summary != master.summary) {
                info.OverrideFlags |= kOverrideSubject;
                info.Subject = Latin1(*change.event->summary);
                extended.WideCharSubject = *change.event->summary;
            }
            if (change.event->location && change.event->location != master.location) {
                info.OverrideFlags |= kOverrideLocation;
                info.Location = Latin1(*change.event->location);
                extended.WideCharLocation = *change.event->location;
            }
            // An all-day occurrence of a timed series (or a timed one of an all-day series) says so.
            if (change.allDay != allDay) {
                info.OverrideFlags |= kOverrideSubType;
                info.SubType = change.allDay ? 1 : 0;
            }
            pattern->ExceptionInfo.push_back(std::move(info));
            pattern->ExtendedException.push_back(std::move(extended));
        }
        pattern->ExceptionCount = uint16_t(pattern->ExceptionInfo.size());
    }
    plan.start = start;
    plan.end = end;
    plan.allDay = allDay;
    plan.pattern = std::move(pattern);
}

void ICSToPSTAppointmentConverter::Write(pstsdk::message& target, const Plan& plan)
{
    using namespace icspst;
    const Event& master = *plan.master;
    const std::unique_ptr<icu::TimeZone>& zone = plan.zone;
    const int64_t start = plan.start;
    const int64_t end = plan.end;
    const bool allDay = plan.allDay;
    const std::shared_ptr<AppointmentRecurrencePatternStruct>& pattern = plan.pattern;

    // Everything is known: the message is filled.
    auto map = file_->get_name_id_map();
    const auto named = [&](const pstsdk::guid& set, uint16_t id, uint16_t type) {
        return uint32_t(map->lookup_or_add_id_named_prop(set, id, true)) << 16 | type;
    };
    const auto putLong = [&](uint32_t tag, int32_t value) { target.write_prop(tag, &value); };
    const auto putBool = [&](uint32_t tag, bool value) {
        const uint8_t v = value ? 1 : 0;
        target.write_prop(tag, &v);
    };
    const auto putTime = [&](uint32_t tag, int64_t value) { target.write_prop(tag, &value); };
    const auto putText = [&](uint32_t tag, const DVWString& value) {
        const DVWString* p = &value;
        target.write_prop(tag, &p);
    };
    const auto putBytes = [&](uint32_t tag, const std::vector<uint8_t>& value) {
        const std::vector<uint8_t>* p = &value;
        target.write_prop(tag, &p);
    };
    const auto appointment = [&](uint16_t id, uint16_t type) { return named(kPSETIDAppointment, id, type); };
    const auto common = [&](uint16_t id, uint16_t type) { return named(kPSETIDCommon, id, type); };

    if (master.summary && !master.summary->empty())
        putText(kSubjectTag, *master.summary);
    if (master.location && !master.location->empty())
        putText(appointment(kLocation, kUnicode), *master.location);
    if (master.description && !master.description->empty()) {
        // Bodies of PST items break their lines with CR LF; iCalendar text has LF alone.
        DVWString body;
        for (const char16_t c : *master.description) {
            if (c == u'\n' && (body.empty() || body.back() != u'\r'))
                body += u'\r';
            body += c;
        }
        putText(kBodyTag, body);
    }
    if (master.isPrivate)
        putBool(common(kPrivate, kBoolean), *master.isPrivate);
    if (master.busyStatus)
        putLong(appointment(kBusyStatus, kLong), *master.busyStatus);
    for (const auto& [value, tag] : {std::pair{&master.created, kCreationTimeTag}, {&master.modified, kLastModificationTimeTag}})
        if (const Instant t = ReadTime(*value, *zone, zones_); t.ok)
            putTime(tag, t.time);
    putTime(appointment(kStartWhole, kSysTime), start);
    putTime(common(kCommonStart, kSysTime), start);
    putTime(appointment(kEndWhole, kSysTime), end);
    putTime(common(kCommonEnd, kSysTime), end);
    if (master.categories && !master.categories->empty()) {
        const uint32_t tag = uint32_t(map->lookup_or_add_string_named_prop(pstsdk::ps_public_strings, kKeywordsName, true))
                                 << 16 |
                             kMultiUnicode;
        const std::vector<DVWString>* p = &*master.categories;
        target.write_prop(tag, &p);
    }
    if (master.reminderMinutes) {
        putBool(common(kReminderSet, kBoolean), true);
        putLong(common(kReminderDelta, kLong), *master.reminderMinutes);
    }

    putText(0x001A001F, u"IPM.Appointment");
    putLong(0x0FF50003, 1);
    putLong(0x0FFE0003, 5);
    putLong(0x0E070003, 1);
    putLong(appointment(kSequence, kLong), 0);
    putLong(appointment(kAuxiliaryFlags, kLong), 0);
    putLong(common(kSideEffects, kLong), 0x171);
    putBool(common(kAgingDontAgeMe, kBoolean), false);
    putLong(kImportanceTag, master.importance.value_or(1));
    putLong(0x00360003, 0);
    putLong(0x0E170003, 0);
    putBool(0x0E1B000B, false);
    putLong(0x0FF40003, 7);
    putLong(0x00260003, 0);

    // All day exactly when the start is a DATE: a timed event from 10:00 to 10:00 is not.
    putBool(appointment(kSubType, kBoolean), allDay);
    if (end > start)
        putLong(appointment(kDuration, kLong), int32_t(std::min<int64_t>((end - start) / 60, 0x7FFFFFFF)));

    if (pattern) {
        const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        const int32_t type = p.RecurFrequency == kRecurFrequencyDaily     ? 1
                             : p.RecurFrequency == kRecurFrequencyWeekly  ? 2
                             : p.RecurFrequency == kRecurFrequencyMonthly ? 3
                             : p.RecurFrequency == kRecurFrequencyYearly  ? 4
                                                                          : 0;
        putBool(appointment(kRecurring, kBoolean), true);
        putLong(appointment(kRecurrenceType, kLong), type);
        putTime(appointment(kClipStart, kSysTime),
                Utilities::LocalToUTC(Utilities::MinutesSince1601ToUnix(p.StartDate), zone.get(), true));
        putTime(appointment(kClipEnd, kSysTime),
                Utilities::LocalToUTC(Utilities::MinutesSince1601ToUnix(p.EndDate), zone.get(), true));
        putLong(kIconIndexTag, 0x401);
        std::vector<uint8_t> blob;
        AppointmentRecurrencePatternStructToBin(*pattern, blob);
        putBytes(appointment(kRecur, kBinary), blob);
    } else {
        putBool(appointment(kRecurring, kBoolean), false);
        putTime(appointment(kClipStart, kSysTime), start);
        putTime(appointment(kClipEnd, kSysTime), end);
        putLong(appointment(kRecurrenceType, kLong), 0);
        putLong(kIconIndexTag, 0x400);
    }
    // The zone the wall-clock values (the blob's above all) are in, as Outlook keeps it.
    if (!IsUTC(*zone)) {
        const AppointmentZoneBlobs recurring = MakeAppointmentZoneBlobs(*zone, start, true);
        const AppointmentZoneBlobs effective = MakeAppointmentZoneBlobs(*zone, start, false);
        putBytes(appointment(kTimeZoneStruct, kBinary), recurring.ruleStructure);
        std::pair<std::string, std::string> windows;
        const std::string description = Utilities::LookupTimeZoneByWindowsId(recurring.windowsId, windows) &&
                                                !windows.second.empty()
                                            ? windows.second
                                            : recurring.windowsId;
        putText(appointment(kTimeZoneDescription, kUnicode), DraveneStringUtilities::UTF8ToWide(description));
        if (pattern)
            putBytes(appointment(kZoneDefinitionRecur, kBinary), recurring.definition);
        putBytes(appointment(kZoneDefinitionStartDisplay, kBinary), effective.definition);
        putBytes(appointment(kZoneDefinitionEndDisplay, kBinary), effective.definition);
    }

    for (const auto& [attendee, organizer] : plan.attendees) {
        if (attendee.address.empty())
            continue;
        const int32_t type = attendee.role == 2 ? 2 : attendee.cuType == 2 ? 3 : 1;
        // The name the invitation gave is kept; an attendee without one is known by the address.
        const DVWString display = attendee.name.empty() ? attendee.address : attendee.name;
        const uint64_t row = target.add_recipient(display, type, attendee.address, u"SMTP");
        const int64_t track = attendee.partStat == 1 ? 2 : attendee.partStat == 2 ? 4 : attendee.partStat == 3 ? 3 : 0;
        SetPSTPropertyByType(target, row, kRecipientTrackStatusTag, track);
        SetPSTPropertyByType(target, row, kResponseRequestedTag, int64_t(attendee.rsvp ? 1 : 0));
        SetPSTPropertyByType(target, row, kObjectTypeTag, int64_t(6));
        if (organizer) {
            SetPSTPropertyByType(target, row, kRecipientFlagsTag, int64_t(2));
            if (!attendee.name.empty())
                putText(kSenderNameTag, attendee.name);
            putText(kSenderEmailAddressTag, attendee.address);
            putText(kSenderAddressTypeTag, u"SMTP");
        }
        SetPSTPropertyByType(target, row, kRecipientTypeTag, int64_t(type));
    }
}

}  // namespace DraveneMIMEEngineCommon
