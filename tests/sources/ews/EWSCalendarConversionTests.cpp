// Exchange calendar items as iCalendar through the store, against the mailbox stand-in: every
// recurrence pattern and range expanded by libical to the occurrences the EWS recurrence model
// gives, modified occurrences fetched as RECURRENCE-ID events, zones that ICU does not know,
// attachments and odd values.
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "assets/AssetBases.h"
#include "core/time/ICalDates.h"
#include "core/time/VTimeZoneWriter.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "tests/sources/ews/EWSStoreTestSupport.h"

namespace {

using namespace std::chrono;
using VelmoorTest::LineLogger;

// Escapes quotes and backslashes only, so the text passed in must not hold line breaks or other
// control characters, which JSON does not allow raw in a string.
std::string CalendarJson(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// ---- The oracle: occurrences of an EWS recurrence, by date ---------------------------------------

enum class Kind { Daily, Weekly, AbsMonthly, RelMonthly, AbsYearly, RelYearly };
// The enumerator's number ends the item id: AAMkSeries3-1 is pattern 3 with an end date.
enum class Range { Numbered, EndDate, NoEnd };

struct Pattern {
    Kind kind;
    // Read for the daily, weekly and monthly kinds; the yearly ones repeat each year whatever it
    // holds.
    unsigned interval = 1;
    std::vector<int> days;  // 0 Sunday .. 6 Saturday, 7 Day, 8 Weekday, 9 WeekendDay
    // Counted as in days, so 1 is Monday. It decides where a week begins, which matters for weekly
    // intervals above one.
    int firstDay = 1;
    int index = 0;  // 0 First .. 4 Last
    // Read by the two yearly kinds.
    unsigned month = 1;
    unsigned dayOfMonth = 1;
    std::string xml;
};

// Codes 0 to 6 equal the C encoding of the weekday, Sunday being 0, so they are compared directly
// after the three group codes are dealt with.
bool DayMatches(int code, weekday day)
{
    const int c = static_cast<int>(day.c_encoding());
    if (code == 7)
        return true;
    if (code == 8)
        return c >= 1 && c <= 5;
    if (code == 9)
        return c == 0 || c == 6;
    return c == code;
}

// Collects the month's days that match the code and picks one by position. For the second weekend
// day of October 2021 the list starts with the 2nd and the 3rd, so index 1 is Sunday the 3rd.
bool NthInMonth(const year_month_day& date, int code, int index)
{
    const sys_days first = sys_days(date.year() / date.month() / 1);
    const sys_days last = sys_days(date.year() / date.month() / std::chrono::last);
    std::vector<sys_days> matching;
    for (sys_days d = first; d <= last; d += days(1))
        if (DayMatches(code, weekday(d)))
            matching.push_back(d);
    if (matching.empty())
        return false;
    // Index 4 means the last match, however many there are. A position past the end becomes the
    // epoch day, which no date of these series equals.
    const sys_days wanted = index == 4 ? matching.back() : (index < static_cast<int>(matching.size()) ? matching[index] : sys_days());
    return wanted == sys_days(date);
}

// A day the month does not have falls back to its last day: 31 gives 30 in April and 28 in
// February 2021.
unsigned DayInMonth(const year_month_day& date, unsigned day)
{
    const unsigned last = static_cast<unsigned>(year_month_day_last(date.year(), month_day_last(date.month())).day());
    return std::min(day, last);
}

// Tells whether d belongs to the series that begins at start, which sets the phase of the
// interval. The date must not lie before start: the month count is taken modulo an unsigned
// interval, where a negative number would wrap.
bool Member(const Pattern& p, sys_days start, sys_days d)
{
    const year_month_day date(d);
    const year_month_day first(start);
    // Whole months by calendar position, days ignored: from March 2021 to January 2022 it is 12 +
    // (1 - 3) = 10.
    const int months = (static_cast<int>(date.year()) - static_cast<int>(first.year())) * 12 +
                       (static_cast<int>(static_cast<unsigned>(date.month())) - static_cast<int>(static_cast<unsigned>(first.month())));
    switch (p.kind) {
    case Kind::Daily:
        return (d - start).count() % p.interval == 0;
    case Kind::Weekly: {
        // Steps back to the first day of the week. With Sunday first, Tuesday 2 March 2021 goes
        // back (2 - 0 + 7) % 7 = 2 days, to 28 February.
        const auto weekStart = [&](sys_days x) {
            const int back = (static_cast<int>(weekday(x).c_encoding()) - p.firstDay + 7) % 7;
            return x - days(back);
        };
        // Intervals count calendar weeks, not spans of seven days from the start. With interval 2
        // and a start on Tuesday 2 March, Sunday the 7th is already in week 1 and is skipped,
        // while Sunday the 14th is in week 2 and belongs.
        const long weeks = (weekStart(d) - weekStart(start)).count() / 7;
        if (weeks % p.interval != 0)
            return false;
        for (int day : p.days)
            if (DayMatches(day, weekday(d)))
                return true;
        return false;
    }
    case Kind::AbsMonthly:
        return months % p.interval == 0 && static_cast<unsigned>(date.day()) == DayInMonth(date, p.dayOfMonth);
    case Kind::RelMonthly:
        return months % p.interval == 0 && NthInMonth(date, p.days[0], p.index);
    case Kind::AbsYearly:
        return static_cast<unsigned>(date.month()) == p.month && static_cast<unsigned>(date.day()) == DayInMonth(date, p.dayOfMonth);
    case Kind::RelYearly:
        return static_cast<unsigned>(date.month()) == p.month && NthInMonth(date, p.days[0], p.index);
    }
    return false;
}

// The dates of the series from `base` on: the first is the series' start.
std::vector<sys_days> Dates(const Pattern& p, sys_days base, size_t count)
{
    std::vector<sys_days> out;
    sys_days start = base;
    // A series has to begin on a day of its own pattern, so the start moves forward from the base:
    // with day 31 from 1 March to 31 March, with the second weekend day of October to 3 October. A
    // daily series begins on the base itself.
    while (!Member(p, base, start) && p.kind != Kind::Daily && p.kind != Kind::Weekly)
        start += days(1);
    if (p.kind == Kind::Weekly)
        while (!Member(p, base, start))
            start += days(1);
    // The interval is now counted from the found start. The limit of 366 * 30 = 10980 days ends
    // the search for a pattern that matches too rarely to fill the list.
    for (sys_days d = start; out.size() < count && d < start + days(366 * 30); d += days(1))
        if (Member(p, start, d))
            out.push_back(d);
    return out;
}

// The form must take an int and two unsigned numbers, in the order year, month, day. The buffer
// has room for "2021-03-31" and its terminator.
std::string DateText(sys_days d, const char* form)
{
    const year_month_day date(d);
    char text[16];
    std::snprintf(text, sizeof text, form, static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
}

// Wall clock 09:00 of the date in the zone, as EWS sends it (UTC).
std::string EwsUtc(sys_days d, const icu::TimeZone& zone, int hour = 9)
{
    // The wall clock is read in the zone and written back in UTC, so the hour follows daylight
    // saving: 09:00 in Berlin is 08:00Z on 1 March 2021 but 07:00Z on 31 March. Punctuation is
    // then added by position.
    char wall[32];
    std::snprintf(wall, sizeof wall, "%sT%02d0000", DateText(d, "%04d%02u%02u").c_str(), hour);
    const int64_t seconds = Utilities::ParseICalDateTime(wall, &zone);
    char buffer[32];
    Utilities::FormatICalDateTime(seconds, buffer, sizeof buffer, icu::TimeZone::getGMT(), false);
    const std::string v = buffer;  // yyyyMMddTHHmmssZ
    return v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2) + "T" + v.substr(9, 2) + ":" + v.substr(11, 2) +
           ":" + v.substr(13, 2) + "Z";
}

// The same form as a local iCalendar time, without zone or trailing Z, so it can be compared with
// the expanded occurrences as text.
std::string Wall(sys_days d, int hour = 9)
{
    char text[32];
    std::snprintf(text, sizeof text, "%sT%02d0000", DateText(d, "%04d%02u%02u").c_str(), hour);
    return text;
}

// The value of the first line that starts with `name`, and its TZID.
std::string PropertyValue(const std::string& event, const std::string& name, std::string* tzid = nullptr)
{
    for (const auto& line : VelmoorTest::LinesOf(event)) {
        // The name must be followed by a colon or semicolon, otherwise a longer property that
        // merely starts the same would match.
        if (line.rfind(name, 0) != 0 || (line[name.size()] != ':' && line[name.size()] != ';'))
            continue;
        if (tzid != nullptr) {
            // From "DTSTART;TZID=Europe/Berlin:20210302T090000" this takes what lies between
            // "TZID=" and the next colon. A property without the parameter is reported as UTC.
            const size_t at = line.find("TZID=");
            *tzid = at == std::string::npos ? "UTC" : line.substr(at + 5, line.find(':', at) - at - 5);
        }
        // The last colon is taken, which suits dates, rules and identifiers that hold no colon
        // themselves.
        return line.substr(line.rfind(':') + 1);
    }
    return {};
}

// Splits the text into events in their written order, each without its END line. The series test
// relies on that order and takes the first piece as the master.
std::vector<std::string> EventsOf(const std::string& text)
{
    std::vector<std::string> events;
    size_t at = 0;
    while ((at = text.find("BEGIN:VEVENT", at)) != std::string::npos) {
        const size_t end = text.find("END:VEVENT", at);
        events.push_back(text.substr(at, end - at));
        at = end;
    }
    return events;
}

// The events libical reads, each with any X-LIC-ERROR it adds for a property it could not read.
std::string EventsAsLibicalSees(const std::string& events)
{
    // The converted text holds bare events, so it is wrapped into a calendar to give the parser
    // one root to walk.
    const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
    icalcomponent* root = icalparser_parse_string(calendar.c_str());
    if (root == nullptr)
        return "<unparsed>";
    std::string out;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        out += icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY) != nullptr ? "VEVENT(X-LIC-ERROR);" : "VEVENT;";
    // The component tree belongs to the caller and has to be freed; the result is already a
    // separate string.
    icalcomponent_free(root);
    return out;
}

// Error output is merged into the result, so a Python traceback shows up in the failed comparison.
// If the process cannot be started the result is empty, which fails the comparison as well.
std::string DateutilExpansion(const std::filesystem::path& file, size_t count)
{
    const std::string command = "/usr/bin/python3 " VELMOOR_TEST_SUPPORT_DIR "/../sources/ews/expand_with_dateutil.py " +
                                file.string() + " " + std::to_string(count) + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

class EWSCalendarConversion : public VelmoorTest::EWSStoreTest {
protected:
    // Returns the event's iCalendar text and checks the result code against the expected one. The
    // first call opens the store and walks the folder, so items have to be added before it.
    // Failures are reported with EXPECT, because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::string Convert(const std::string& id, int expected, const std::shared_ptr<LineLogger>& logger)
    {
        // One walk of the calendar: a second walk delivers only what changed since.
        if (!store_) {
            // The open store also marks that the walk was done. It stays a member, so the assets
            // are converted while their store is still open.
            store_ = OpenStore(logger);
            auto iterator = Folder(store_, "AAMkCal")->GetAssetIterator(1, nullptr, nullptr, logger);
            EXPECT_EQ(iterator->Initialize(), 0) << logger->All();
            for (; iterator->IsValid(); iterator->Increment())
                if (auto result = iterator->Dereference(); result && result->GetAsset())
                    assets_[result->GetAssetId()] = result->GetAsset();
        }
        // An id that the walk did not deliver yields a null entry, which the check below reports
        // instead of crashing.
        auto event = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::CalendarAssetBase>(assets_[id]);
        EXPECT_TRUE(event) << id << logger->All();
        if (!event)
            return {};
        std::ostringstream out;
        EXPECT_EQ(event->ConvertToICS(out, 0, false, nullptr, logger), expected) << id << logger->All();
        return out.str();
    }

    std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetStore> store_;
    // What the single walk delivered, by asset id; later conversions of the same item start from
    // here.
    std::map<std::string, std::shared_ptr<DraveneMIMEEngineCommon::IAsset>> assets_;

    void AddItems(const std::string& itemsJson, const std::string& attachments = "{}")
    {
        Control("{\"add_items\": [" + itemsJson + "], \"attachments\": " + attachments + "}");
    }

    // The moved occurrences pass false for listed: they are meant to be reached through their
    // master's list of modified occurrences, not as items of the folder.
    static std::string ItemJson(const std::string& id, const std::string& xml, bool listed = true)
    {
        return "{\"id\":" + CalendarJson(id) + ",\"folder\":\"AAMkCal\",\"kind\":\"CalendarItem\",\"xml\":" + CalendarJson(xml) +
               ",\"listed\":" + (listed ? "true" : "false") + "}";
    }
};

TEST_F(EWSCalendarConversion, EveryPatternAndRangeExpandsToTheOccurrencesExchangeShows)
{
    std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    // The values run in the order of Pattern's members. The fourth row, for instance, has interval
    // 2, day code 8 and index 4: the last weekday of every second month.
    const std::vector<Pattern> patterns = {
        {Kind::Daily, 3, {}, 1, 0, 1, 1, "<t:DailyRecurrence><t:Interval>3</t:Interval></t:DailyRecurrence>"},
        {Kind::Weekly, 2, {0, 2}, 0, 0, 1, 1,
         "<t:WeeklyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Sunday Tuesday</t:DaysOfWeek>"
         "<t:FirstDayOfWeek>Sunday</t:FirstDayOfWeek></t:WeeklyRecurrence>"},
        {Kind::AbsMonthly, 1, {}, 1, 0, 1, 31,
         "<t:AbsoluteMonthlyRecurrence><t:Interval>1</t:Interval><t:DayOfMonth>31</t:DayOfMonth>"
         "</t:AbsoluteMonthlyRecurrence>"},
        {Kind::RelMonthly, 2, {8}, 1, 4, 1, 1,
         "<t:RelativeMonthlyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Weekday</t:DaysOfWeek>"
         "<t:DayOfWeekIndex>Last</t:DayOfWeekIndex></t:RelativeMonthlyRecurrence>"},
        {Kind::AbsYearly, 1, {}, 1, 0, 3, 15,
         "<t:AbsoluteYearlyRecurrence><t:DayOfMonth>15</t:DayOfMonth><t:Month>March</t:Month></t:AbsoluteYearlyRecurrence>"},
        {Kind::RelYearly, 1, {9}, 1, 1, 10, 1,
         "<t:RelativeYearlyRecurrence><t:DaysOfWeek>WeekendDay</t:DaysOfWeek><t:DayOfWeekIndex>Second</t:DayOfWeekIndex>"
         "<t:Month>October</t:Month></t:RelativeYearlyRecurrence>"},
    };
    // A Monday in winter time. The fortnightly series runs past the change to summer time on 28
    // March, so a rule tied to UTC instead of Berlin would show a wrong hour.
    const sys_days base = sys_days(2021y / March / 1);
    std::string items;
    struct Expected {
        std::string id;
        std::vector<std::string> occurrences;  // wall clock in Berlin
        // How many occurrences are compared, needed because a series without an end has no full
        // list.
        size_t compared;
    };
    std::vector<Expected> expected;
    for (size_t p = 0; p < patterns.size(); ++p) {
        for (const Range range : {Range::Numbered, Range::EndDate, Range::NoEnd}) {
            // Eight dates cover the longest case; the bounded ranges use the first six or five of
            // them.
            const auto dates = Dates(patterns[p], base, 8);
            const std::string id = "AAMkSeries" + std::to_string(p) + "-" + std::to_string(static_cast<int>(range));
            std::string rangeXml;
            size_t count = 8;
            if (range == Range::Numbered) {
                rangeXml = "<t:NumberedRecurrence><t:StartDate>" + DateText(dates[0], "%04d-%02u-%02u") +
                           "</t:StartDate><t:NumberOfOccurrences>6</t:NumberOfOccurrences></t:NumberedRecurrence>";
                // The deleted occurrence still counts towards the number: six numbered occurrences
                // leave five to be seen.
                count = 6;
            } else if (range == Range::EndDate) {
                // The end date is the fifth occurrence's: that occurrence is part of the series.
                rangeXml = "<t:EndDateRecurrence><t:StartDate>" + DateText(dates[0], "%04d-%02u-%02u") +
                           "</t:StartDate><t:EndDate>" + DateText(dates[4], "%04d-%02u-%02u") +
                           "+01:00</t:EndDate></t:EndDateRecurrence>";
                count = 5;
            } else {
                rangeXml = "<t:NoEndRecurrence><t:StartDate>" + DateText(dates[0], "%04d-%02u-%02u") +
                           "</t:StartDate></t:NoEndRecurrence>";
            }
            // The second occurrence is deleted, the third and fourth moved two hours later.
            const std::string occurrenceXml =
                "<t:ModifiedOccurrences>"
                "<t:Occurrence><t:ItemId Id=\"" + id + "-m3\" ChangeKey=\"CK1\"/><t:Start>" + EwsUtc(dates[2], *berlin, 11) + "</t:Start><t:End>" +
                EwsUtc(dates[2], *berlin, 12) + "</t:End><t:OriginalStart>" + EwsUtc(dates[2], *berlin) +
                "</t:OriginalStart></t:Occurrence>"
                "<t:Occurrence><t:ItemId Id=\"" + id + "-m4\" ChangeKey=\"CK1\"/><t:Start>" + EwsUtc(dates[3], *berlin, 11) + "</t:Start><t:End>" +
                EwsUtc(dates[3], *berlin, 12) + "</t:End><t:OriginalStart>" + EwsUtc(dates[3], *berlin) +
                "</t:OriginalStart></t:Occurrence></t:ModifiedOccurrences>"
                "<t:DeletedOccurrences><t:DeletedOccurrence><t:Start>" + EwsUtc(dates[1], *berlin) +
                "</t:Start></t:DeletedOccurrence></t:DeletedOccurrences>";
            // A display name rather than a zone id, which the conversion has to resolve to
            // Europe/Berlin.
            const std::string zone = "<t:TimeZone>(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna</t:TimeZone>";
            items += (items.empty() ? "" : ",") +
                     ItemJson(id, "<t:Subject>Series</t:Subject><t:Start>" + EwsUtc(dates[0], *berlin) + "</t:Start><t:End>" +
                                      EwsUtc(dates[0], *berlin, 10) + "</t:End><t:LegacyFreeBusyStatus>Busy</t:LegacyFreeBusyStatus>"
                                      "<t:CalendarItemType>RecurringMaster</t:CalendarItemType><t:Recurrence>" +
                                      patterns[p].xml + rangeXml + "</t:Recurrence>" + occurrenceXml + zone + "<t:UID>uid-" +
                                      id + "</t:UID>");
            // These are positions in dates, while the ids count from one: position 2 belongs to
            // "-m3". The ids must match those in the master's ModifiedOccurrences, and the UID is
            // the master's, as it ties the events to one series.
            for (int m : {2, 3}) {
                const std::string occurrence = id + "-m" + std::to_string(m + 1);
                items += "," + ItemJson(occurrence,
                                        "<t:Subject>Moved</t:Subject><t:Start>" + EwsUtc(dates[m], *berlin, 11) +
                                            "</t:Start><t:End>" + EwsUtc(dates[m], *berlin, 12) +
                                            "</t:End><t:CalendarItemType>Exception</t:CalendarItemType>" + zone +
                                            "<t:UID>uid-" + id + "</t:UID>",
                                        false);
            }
            std::vector<std::string> wall;
            // Leaves out the deleted second date and puts the third and fourth at 11:00, the rest
            // at 09:00.
            for (size_t i = 0; i < count && i < dates.size(); ++i)
                if (i != 1)
                    wall.push_back(Wall(dates[i], i == 2 || i == 3 ? 11 : 9));
            // In this form text order is time order, so both sides can be sorted as strings.
            std::sort(wall.begin(), wall.end());
            // The open series has seven known occurrences, eight dates less the deleted one, and
            // six of them are compared.
            expected.push_back({id, wall, range == Range::NoEnd ? 6u : wall.size()});
        }
    }
    StartStandIn();
    AddItems(items);
    auto logger = std::make_shared<LineLogger>();

    std::map<std::string, std::string> firstOutput;
    // The output must not depend on the zone the process runs in. The text from the first zone is
    // kept, and the other two must repeat it exactly.
    for (const char* processZone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        // ICU takes ownership of the zone passed in, so it is not deleted here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(processZone));
        for (const auto& e : expected) {
            const std::string text = Convert(e.id, 0, logger);
            if (firstOutput.count(e.id) == 0)
                firstOutput[e.id] = text;
            else
                EXPECT_EQ(text, firstOutput[e.id]) << e.id << " under " << processZone;
            const auto events = EventsOf(text);
            // The master and its two moved occurrences. The code below indexes the first event, so
            // the test stops here if the count is wrong.
            ASSERT_EQ(events.size(), 3u) << e.id << text;
            EXPECT_EQ(EventsAsLibicalSees(text), "VEVENT;VEVENT;VEVENT;") << e.id << text;
            std::string tzid;
            const std::string dtstart = PropertyValue(events[0], "DTSTART", &tzid);
            EXPECT_EQ(tzid, "Europe/Berlin") << events[0];
            // Pairs of original start and new start, which let the expansion put a moved
            // occurrence in place of the one the rule generates.
            std::vector<std::pair<std::string, std::string>> moved;
            for (size_t k = 1; k < events.size(); ++k) {
                EXPECT_EQ(PropertyValue(events[k], "UID"), "uid-" + e.id);
                EXPECT_EQ(PropertyValue(events[k], "RRULE"), "");
                moved.push_back({PropertyValue(events[k], "RECURRENCE-ID"), PropertyValue(events[k], "DTSTART")});
            }
            auto occurrences = VelmoorTest::ExpandWithLibical(tzid, dtstart, events[0], moved, 400);
            std::sort(occurrences.begin(), occurrences.end());
            std::vector<std::string> wanted = e.occurrences;
            // A series without an end expands to more occurrences than are listed, so both sides
            // are cut to the same first six.
            if (occurrences.size() > e.compared && e.compared < wanted.size()) {
                occurrences.resize(e.compared);
                wanted.resize(e.compared);
            }
            if (wanted.size() > e.compared)
                wanted.resize(e.compared);
            if (occurrences.size() > wanted.size())
                occurrences.resize(wanted.size());
            EXPECT_EQ(occurrences, wanted) << e.id << "\n" << events[0];

            // The same calendar, with its VTIMEZONEs, as python3-dateutil expands it.
            if (std::string(processZone) == "UTC") {
                // Done under one process zone, as the text under the others is already compared
                // with this one.
                const auto file = temp_.Path() / (e.id + ".ics");
                // The unnamed stream is destroyed at the end of this statement, which closes the
                // file before Python opens it.
                std::ofstream(file, std::ios::binary)
                    << Utilities::AddMissingVTimeZones("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + text +
                                                       "END:VCALENDAR\r\n");
                std::string joined;
                for (const auto& w : wanted)
                    joined += (joined.empty() ? "" : " ") + w;
                // The script is expected to print the occurrences on one line, separated by
                // spaces.
                EXPECT_EQ(DateutilExpansion(file, wanted.size()), joined + "\n") << e.id;
            }
        }
    }
    // The default zone is shared by the whole process, so it is set to UTC again for what runs
    // next.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // Each modified occurrence was asked for once per conversion.
    const std::string state = State();
    size_t getItems = 0;
    for (size_t at = 0; (at = state.find("\"GetItem\"", at)) != std::string::npos; ++at)
        ++getItems;
    // 18 series with two moved occurrences each, converted under three zones, need at least 108
    // requests. It is a lower bound because other reads may use the same operation.
    EXPECT_GE(getItems, expected.size() * 2 * 3);
}

TEST_F(EWSCalendarConversion, ZonesOddValuesAndAttachmentsNeverFailTheItem)
{
    // Varied letters make a wrong cut visible. The 150 characters must come out folded as 72, 72
    // and 6.
    std::string base150(150, 'A');
    for (size_t i = 0; i < base150.size(); ++i)
        base150[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[i % 52];
    const auto event = [](const std::string& fields) {
        return "<t:Subject>E</t:Subject>" + fields;
    };
    // An ordinary hour on 4 May 2020, shared by the items whose oddity lies in another field.
    const std::string may = "<t:Start>2020-05-04T14:00:00Z</t:Start><t:End>2020-05-04T15:00:00Z</t:End>";
    StartStandIn();
    // Each attachment entry lists the response code first and, in its last three places, the name,
    // the content type and the Base64 content. One attachment is gone for good and another fails
    // with a transient error, which the conversion treats differently.
    AddItems(ItemJson("AAMkNoZone", event(may)) + "," +
                 ItemJson("AAMkMidAtlantic", event(may + "<t:TimeZone>(GMT-02:00) Mid-Atlantic</t:TimeZone>")) + "," +
                 ItemJson("AAMkCustom", event(may + "<t:TimeZone>customized time zone</t:TimeZone>")) + "," +
                 ItemJson("AAMkUnknown", event(may + "<t:TimeZone>Nowhere Standard Time</t:TimeZone>")) + "," +
                 ItemJson("AAMkAllDay", event("<t:Start>2020-05-03T22:00:00Z</t:Start><t:End>2020-05-04T22:00:00Z</t:End>"
                                              "<t:IsAllDayEvent>true</t:IsAllDayEvent><t:TimeZone>W. Europe Standard "
                                              "Time</t:TimeZone>")) + "," +
                 ItemJson("AAMkOdd", event("<t:Importance>Urgent</t:Importance>" + may +
                                           "<t:LegacyFreeBusyStatus>Sleeping</t:LegacyFreeBusyStatus>"
                                           "<t:ReminderIsSet>true</t:ReminderIsSet><t:ReminderMinutesBeforeStart>soon"
                                           "</t:ReminderMinutesBeforeStart><t:AppointmentSequenceNumber>x"
                                           "</t:AppointmentSequenceNumber><t:CalendarItemType>RecurringMaster"
                                           "</t:CalendarItemType>")) + "," +
                 ItemJson("AAMkAttached", event("<t:Attachments><t:FileAttachment><t:AttachmentId Id=\"att-150\"/>"
                                                "</t:FileAttachment><t:FileAttachment><t:AttachmentId Id=\"att-gone\"/>"
                                                "</t:FileAttachment><t:FileAttachment><t:AttachmentId Id=\"att-named\"/>"
                                                "</t:FileAttachment></t:Attachments>" + may)) + "," +
                 ItemJson("AAMkBusy", event("<t:Attachments><t:FileAttachment><t:AttachmentId Id=\"att-named\"/>"
                                            "</t:FileAttachment><t:FileAttachment><t:AttachmentId Id=\"att-busy\"/>"
                                            "</t:FileAttachment></t:Attachments>" + may)),
             "{\"att-150\": [\"NoError\", \"\", \"\", \"\", \"" + base150 + "\"],"
             " \"att-gone\": [\"ErrorItemNotFound\", \"\", \"\", \"\", \"\"],"
             " \"att-named\": [\"NoError\", \"\", \"a.txt\", \"text/plain\", \"QUJD\"],"
             " \"att-busy\": [\"ErrorInternalServerTransientError\", \"\", \"\", \"\", \"\"]}");
    auto logger = std::make_shared<LineLogger>();
    struct Case {
        const char* id;
        int code;
        // Pieces that begin with a line break also check that the property starts its own line.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Odd values fall back: unknown importance to priority 5, a bad sequence to 0, a bad reminder
    // to 15 minutes. The all-day event starts at 22:00Z on 3 May, which is midnight in Berlin, so
    // its date is the 4th and its exclusive end the 5th. A missing attachment is left out and the
    // rest is written, but a transient error fails the conversion with code 4 and writes no event,
    // even though the first attachment was readable.
    const Case cases[] = {
        {"AAMkNoZone", 0, {"\r\nDTSTART:20200504T140000Z\r\n", "\r\nPRIORITY:5\r\n"}, {"TZID"}},
        {"AAMkMidAtlantic", 0, {"\r\nDTSTART"}, {}},
        {"AAMkCustom", 0, {"\r\nDTSTART"}, {}},
        {"AAMkUnknown", 0, {"\r\nDTSTART:20200504T140000Z\r\n"}, {"TZID"}},
        {"AAMkAllDay", 0, {"\r\nDTSTART;VALUE=DATE:20200504\r\n", "\r\nDTEND;VALUE=DATE:20200505\r\n"}, {"TZID"}},
        {"AAMkOdd", 0, {"\r\nPRIORITY:5\r\n", "\r\nSEQUENCE:0\r\n", "TRIGGER;RELATED=START:-PT15M\r\n"},
         {"TRANSP", "RRULE"}},
        {"AAMkAttached", 0,
         {"\r\nATTACH;FMTYPE=application/octet-stream;ENCODING=BASE64;VALUE=BINARY:\r\n " + base150.substr(0, 72) +
              "\r\n " + base150.substr(72, 72) + "\r\n " + base150.substr(144) + "\r\nATTACH;FMTYPE=text/plain;"
              "X-FILENAME=\"a.txt\";ENCODING=BASE64;VALUE=BINARY:\r\n QUJD\r\nEND:VEVENT\r\n"},
         {}},
        {"AAMkBusy", 4, {}, {"BEGIN"}},
    };
    for (const auto& c : cases) {
        const std::string text = Convert(c.id, c.code, logger);
        for (const auto& piece : c.present)
            EXPECT_NE(text.find(piece), std::string::npos) << c.id << ": " << piece << "\n" << text;
        for (const auto& piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << c.id << ": " << piece << "\n" << text;
        // The failed conversion has no event for libical to read.
        if (c.code == 0) {
            EXPECT_EQ(EventsAsLibicalSees(text), "VEVENT;") << c.id << text;
        }
    }
    // Falling back to UTC changes how the event reads, so the zone's name has to appear in the
    // log.
    EXPECT_TRUE(logger->Has("[Info] Unknown time zone of the event, its times are written in UTC: Nowhere Standard Time"))
        << logger->All();
}

}  // namespace
