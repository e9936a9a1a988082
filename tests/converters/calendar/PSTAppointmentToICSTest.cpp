// Appointments written by the engine into a PST and read back as iCalendar: the line table, the
// appointment's own zone whatever the machine's, a published series with a moved occurrence
// written as an override with its own subject and location, and hostile texts that must not
// forge lines or break the parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "converters/calendar/AppointmentZoneBlobs.h"
#include "converters/calendar/EventLines.h"
#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/mail/PSTPropertyWriters.h"
#include "platform/ProcessTimeZone.h"
#include "pst/ltp/Table.h"
#include "pst/store/PSTConverterSeams.h"
#include "tests/converters/ConverterTestStore.h"
#include "tests/converters/calendar/CalendarTestFile.h"
#include "core/time/EpochConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "tests/converters/recurrence/DateutilExpansion.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"

// Named, not anonymous: the unity build joins this file with other converter tests.
namespace VelmoorTest::calendar::pstics {

using namespace DraveneMIMEEngineCommon;
using namespace DraveneMIMEEngineCommon::PSTAppointment;

// The property and recipient calls in these tests take UTF-16 text, so UTF-8 literals pass through
// here first.
std::u16string W(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

// Writes a string property. write_prop is handed the address of a pointer to the string, not of
// the string itself, so both the converted text and the pointer have to live until the call
// returns. Long differs: it passes the address of the value directly.
void Text(const std::shared_ptr<pstsdk::message>& m, uint32_t tag, const std::string& value)
{
    const DVWString text = W(value);
    const DVWString* p = &text;
    m->write_prop(tag, &p);
}

void Long(const std::shared_ptr<pstsdk::message>& m, uint32_t tag, int32_t value)
{
    m->write_prop(tag, &value);
}

// Start, end and the zone the appointment's wall clock is in, as Outlook stores them.
void Times(const std::shared_ptr<pstsdk::message>& m, pstsdk::pst& f, int64_t start, int64_t end, const char* zoneId)
{
    // Start and end are Unix seconds in UTC, so the zone changes nothing about the instants; it
    // tells the converter which wall clock to print them in. 1705309200 is 09:00 UTC and comes out
    // as 10:00 with Europe/Berlin.
    WritePSTNamedTimeProp(m, f, kStartWhole, kPSETIDAppointment, start);
    WritePSTNamedTimeProp(m, f, kEndWhole, kPSETIDAppointment, end);
    // A null zone id leaves an appointment that has its times but neither of the two zone
    // properties; the hostile text test uses this.
    if (!zoneId)
        return;
    // ICU hands ownership of the zone to the caller, hence the unique_ptr. An id that ICU doesn't
    // know gives a zone that behaves like GMT rather than a null pointer, so a misspelt id shows
    // up as shifted times, not as a crash.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId)));
    const AppointmentZoneBlobs blobs = MakeAppointmentZoneBlobs(*zone, start, false);
    WritePSTNamedBinaryProp(m, f, kZoneDefinitionStartDisplay, kPSETIDAppointment, blobs.definition);
    WritePSTNamedBinaryProp(m, f, kTimeZoneStruct, kPSETIDAppointment, blobs.ruleStructure);
}

// Writes one appointment with a known value behind nearly every iCalendar line, then compares
// whole lines, so a change in parameter order, quoting or escaping fails here as well as a wrong
// value.
TEST(PSTAppointmentToICS, LineTable)
{
    CalendarFile f;
    const auto m = f.Make([&](std::shared_ptr<pstsdk::message> m) {
        Text(m, kSubjectTag, "Planning, part 1");
        // 15 Jan 2024 10:00-11:30 in Berlin (CET, UTC+1).
        Times(m, *f.file, 1705309200, 1705314600, "Europe/Berlin");
        WritePSTNamedStringProp(m, *f.file, kLocation, kPSETIDAppointment, u"Room 1; east");
        WritePSTNamedBoolProp(m, *f.file, kPrivate, kPSETIDCommon, true);
        WritePSTNamedLongProp(m, *f.file, kBusyStatus, kPSETIDAppointment, 2);
        WritePSTNamedLongProp(m, *f.file, kSequence, kPSETIDAppointment, 3);
        WritePSTNamedBoolProp(m, *f.file, kReminderSet, kPSETIDCommon, true);
        WritePSTNamedLongProp(m, *f.file, kReminderDelta, kPSETIDCommon, 60);
        Long(m, kImportanceTag, 1);
        // 1 Jan 2024 00:00 UTC. No last modification time is written in this test, and the table
        // below expects this one value in both CREATED and DTSTAMP.
        int64_t created = 1704067200;
        m->write_prop(kCreationTimeTag, &created);
        Text(m, kSenderNameTag, "Bob Boss");
        Text(m, kSenderEmailAddressTag, "bob@example.com");
        Text(m, kSenderAddressTypeTag, "SMTP");
        Text(m, kBodyTag, "Agenda\r\nline two");
        // The second argument is the recipient type, and the table below fixes what becomes of it:
        // 1 gives REQ-PARTICIPANT, 2 gives OPT-PARTICIPANT, and 3 gives REQ-PARTICIPANT with
        // CUTYPE=RESOURCE added.
        m->add_recipient(u"Ann Lee", 1, u"ann@example.com", u"SMTP");
        m->add_recipient(u"Room 5", 3, u"room5@example.com", u"SMTP");
        // The comma in this name must stay unescaped in the output, because CN is a quoted
        // parameter; in a text value such as SUMMARY the same character is written with a
        // backslash. The row id is kept to set the response on this recipient alone.
        const uint64_t row = m->add_recipient(u"Opt, Carl", 2, u"carl@example.com", u"SMTP");
        auto table = m->get_recipient_table();
        // The tracking column may be absent from the recipient table, so it is added before a cell
        // in it is set. The value 3 is expected back as PARTSTAT=ACCEPTED, while the attendees
        // without a status get no PARTSTAT.
        if (!table->has_column(kRecipientTrackStatusTag))
            table->add_column(kRecipientTrackStatusTag);
        table->set_cell_value(row, kRecipientTrackStatusTag, 3);
        // A row without a type (written by another program) still becomes an attendee.
        const uint64_t untyped = m->add_recipient(u"Dee", 1, u"dee@example.com", u"SMTP");
        // With the type cell gone there is nothing to derive a role from, so the expected line for
        // Dee has no ROLE parameter at all, instead of a guessed one.
        m->get_recipient_table()->delete_cell_value(untyped, kRecipientTypeTag);
    });
    ASSERT_TRUE(m);
    const std::string text = f.ToICS(*m);
    const auto events = EventLines(text);
    // Has to be an ASSERT: with no event in the text, the events[0] below would read past the end
    // of the vector.
    ASSERT_EQ(events.size(), 1u) << text;
    const auto& e = events[0];
    // Each pair is the prefix that finds a line and the full text expected of it. The prefixes for
    // Ann and Room 5 run on into the name because both lines start with the same role and would
    // otherwise not be told apart.
    const std::pair<const char*, const char*> lines[] = {
        {"SUMMARY", "SUMMARY:Planning\\, part 1"},
        {"DTSTART", "DTSTART;TZID=Europe/Berlin:20240115T100000"},
        {"DTEND", "DTEND;TZID=Europe/Berlin:20240115T113000"},
        {"CREATED", "CREATED:20240101T000000Z"},
        {"DTSTAMP", "DTSTAMP:20240101T000000Z"},
        {"LOCATION", "LOCATION:Room 1\\; east"},
        {"CLASS", "CLASS:PRIVATE"},
        {"TRANSP", "TRANSP:OPAQUE"},
        {"PRIORITY", "PRIORITY:5"},
        {"SEQUENCE", "SEQUENCE:3"},
        {"ORGANIZER", "ORGANIZER;CN=\"Bob Boss\":MAILTO:bob@example.com"},
        {"DESCRIPTION", "DESCRIPTION:Agenda\\nline two"},
        {"TRIGGER", "TRIGGER:-PT60M"},
        {"ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Ann", "ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Ann Lee\";RSVP=TRUE:MAILTO:ann@example.com"},
        {"ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Room",
         "ATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Room 5\";RSVP=TRUE;CUTYPE=RESOURCE:MAILTO:room5@example.com"},
        {"ATTENDEE;ROLE=OPT", "ATTENDEE;ROLE=OPT-PARTICIPANT;CN=\"Opt, Carl\";RSVP=TRUE;PARTSTAT=ACCEPTED:MAILTO:carl@example.com"},
        {"ATTENDEE;CN=\"Dee\"", "ATTENDEE;CN=\"Dee\";RSVP=TRUE:MAILTO:dee@example.com"},
    };
    for (const auto& [prefix, line] : lines)
        EXPECT_EQ(LineOf(e, prefix), line) << text;
    EXPECT_NE(text.find("\r\nX-ENTOURAGE_UUID:"), std::string::npos);
    // The tail is 14 characters long: CR LF, the ten of END:VEVENT, and CR LF again. The converter
    // writes the bare event, without a calendar around it, which is why WholeCalendar is applied
    // before libical reads the text.
    EXPECT_EQ(text.substr(text.size() - 14), "\r\nEND:VEVENT\r\n");
    // The same appointment gives the same UID every time.
    EXPECT_EQ(f.ToICS(*m), text);
    const LibicalReading read = ReadWithLibical(WholeCalendar(text));
    EXPECT_EQ(read.events, 1);
    EXPECT_EQ(read.errors, 0);
}

TEST(PSTAppointmentToICS, ImportanceAndAllDay)
{
    // The two scales run in opposite directions: importance grows with its number, while in
    // iCalendar 1 is the highest priority and 9 the lowest.
    const struct {
        int32_t importance;
        const char* priority;
    } importances[] = {{0, "PRIORITY:9"}, {1, "PRIORITY:5"}, {2, "PRIORITY:1"}};
    CalendarFile f;
    for (const auto& c : importances) {
        const auto m = f.Make([&](std::shared_ptr<pstsdk::message> m) {
            Long(m, kImportanceTag, c.importance);
            // All day on 2 and 3 Mar 2024 in New York: midnight to midnight local.
            Times(m, *f.file, 1709355600, 1709528400, "America/New_York");
            // The times alone don't make the event all day; this flag is written with them. The
            // start is 05:00 UTC, which is midnight in New York, so the right dates also depend on
            // the zone being applied before the time of day is dropped.
            WritePSTNamedBoolProp(m, *f.file, kSubType, kPSETIDAppointment, true);
        });
        const auto events = EventLines(f.ToICS(*m));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(LineOf(events[0], "PRIORITY"), c.priority);
        // A DATE never carries a TZID.
        EXPECT_EQ(LineOf(events[0], "DTSTART"), "DTSTART;VALUE=DATE:20240302");
        // DTEND is exclusive in iCalendar, so an event covering 2 and 3 March ends on the 4th. The
        // stored end, 172800 seconds after the start, is already that midnight and needs no extra
        // day.
        EXPECT_EQ(LineOf(events[0], "DTEND"), "DTEND;VALUE=DATE:20240304");
    }
}

// The published weekly series with its 16 Apr 2007 occurrence moved to 11:00 and given its own
// subject and location: the master with the rule, then one override with the master's UID and the
// original start as RECURRENCE-ID; libical expands them to the series' occurrences. The machine's
// zone changes nothing.
TEST(PSTAppointmentToICS, SeriesWithMovedOccurrence)
{
    std::vector<std::string> outputs;
    for (const char* process : {"UTC", "America/New_York", "Europe/Berlin"}) {
        // The zone is switched before the file and the message are made, so writing the properties
        // is exercised under it as well as the conversion.
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(process));
        CalendarFile f;
        const auto blob = FromHex(kWeeklyWithExceptionBlob);
        const auto m = f.Make([&](std::shared_ptr<pstsdk::message> m) {
            Text(m, kSubjectTag, "Simple Recurrence");
            // A constant stamp, the same in all three rounds, so that the times of creation and
            // modification can't make the outputs differ.
            int64_t stamp = 1173000000;
            m->write_prop(kCreationTimeTag, &stamp);
            m->write_prop(kLastModificationTimeTag, &stamp);
            // 26 Mar 2007 10:00-10:30 in Berlin (CEST).
            Times(m, *f.file, 1174896000, 1174897800, "Europe/Berlin");
            WritePSTNamedBinaryProp(m, *f.file, kRecur, kPSETIDAppointment, blob);
            WritePSTNamedBoolProp(m, *f.file, kRecurring, kPSETIDAppointment, true);
            WritePSTNamedStringProp(m, *f.file, kLocation, kPSETIDAppointment, u"Main room");
        });
        const std::string text = f.ToICS(*m);
        const auto events = EventLines(text);
        ASSERT_EQ(events.size(), 2u) << text;
        EXPECT_EQ(LineOf(events[0], "UID:"), LineOf(events[1], "UID:"));
        // RECURRENCE-ID is what separates an override from its master under a shared UID, so the
        // master must not have one. LineOf gives an empty string where no line matches.
        EXPECT_EQ(LineOf(events[0], "RECURRENCE-ID"), "");
        EXPECT_EQ(LineOf(events[1], "RECURRENCE-ID"), "RECURRENCE-ID;TZID=Europe/Berlin:20070416T100000");
        EXPECT_EQ(LineOf(events[1], "DTSTART"), "DTSTART;TZID=Europe/Berlin:20070416T110000");
        EXPECT_EQ(LineOf(events[1], "SUMMARY"), "SUMMARY:Simple Recurrence with exceptions");
        EXPECT_EQ(LineOf(events[1], "LOCATION"), "LOCATION:34/4141");
        // An override stands for a single occurrence; with a rule of its own it would describe a
        // second series.
        EXPECT_EQ(LineOf(events[1], "RRULE"), "");
        // The moved day is expressed by the override alone. It must not be listed as an excluded
        // date too.
        EXPECT_EQ(LineOf(events[0], "EXDATE"), "");
        std::string lines;
        // Gathers the master's rule and exclusions, each with a CR LF in front, as the text the
        // expansion takes after its start time. The rfind with position 0 is a prefix test.
        for (const auto& line : events[0])
            if (line.rfind("RRULE", 0) == 0 || line.rfind("EXDATE", 0) == 0)
                lines += "\r\n" + line;
        const auto occurrences =
            ExpandWithLibical("Europe/Berlin", "20070326T100000", lines, {{"20070416T100000", "20070416T110000"}});
        // The moved occurrence replaces its original, so the count stays at the twelve of the
        // rule: 13 would mean that both were kept, 11 that the override was lost.
        ASSERT_EQ(occurrences.size(), 12u);
        EXPECT_NE(std::find(occurrences.begin(), occurrences.end(), "20070416T110000"), occurrences.end());
        const LibicalReading read = ReadWithLibical(WholeCalendar(text));
        EXPECT_EQ(read.events, 2);
        EXPECT_EQ(read.errors, 0);
        outputs.push_back(text);
    }
    // Puts the process back on UTC, so that tests run later in it don't inherit Berlin from the
    // last round.
    DVPlatform::SetProcessTimeZone("UTC");
    // The comparison starts at the first SUMMARY and leaves out what stands before it. If SUMMARY
    // were missing, find would return npos and substr would throw, so the test would still fail.
    EXPECT_EQ(outputs[0].substr(outputs[0].find("SUMMARY")), outputs[1].substr(outputs[1].find("SUMMARY")));
    EXPECT_EQ(outputs[0].substr(outputs[0].find("SUMMARY")), outputs[2].substr(outputs[2].find("SUMMARY")));
}

// The wall clock of minutes since 1601, as "yyyyMMddTHHmmss".
std::string Wall(uint64_t minutes)
{
    // The blob counts minutes of local wall clock, so the null zone matters: the digits are
    // printed as they are, without a conversion. For example, 213656280 minutes become 1174903200
    // seconds and print as 20070326T100000. Minute counts of this size fit easily in 32 bits.
    return EventWallClockText(Utilities::MinutesSince1601ToUnix(uint32_t(minutes)), nullptr, false);
}

// Appointments carrying the published blobs, in Berlin: libical and python3-dateutil expand the
// events written to the occurrences the oracle reads from the blob's fields (less its deleted
// days, with its changed occurrences at their new times), whatever the machine's zone.
TEST(PSTAppointmentToICS, PublishedBlobsExpandToTheOracle)
{
    struct Blob {
        const char* name;
        const char* hex;
    } blobs[] = {{"weekly", kWeeklyBlob}, {"weekly with exception", kWeeklyWithExceptionBlob},
                 {"daily with deletions", kDailyWithDeletionsBlob}};
    std::string oracleInput;
    std::vector<std::shared_ptr<AppointmentRecurrencePatternStruct>> patterns;
    for (const Blob& b : blobs) {
        const auto bytes = FromHex(b.hex);
        // The parsed patterns are kept for the whole test, since the expected occurrences are
        // worked out from them again in each zone round. Both vectors stay in the order of blobs,
        // so one index serves them all.
        patterns.push_back(BinToAppointmentRecurrencePatternStruct(bytes.size(), bytes.data()));
        const auto& a = *patterns.back();
        const auto& p = *a.RecurrencePattern;
        // The oracle gets one line per blob with the numbers separated by spaces, so their order
        // is the contract with the script and can't be changed here alone. Casting EndType to
        // uint32_t first keeps a negative value from widening to 64 bits: -1 would be sent as
        // 4294967295.
        for (const uint64_t v : {uint64_t(p.StartDate), uint64_t(p.RecurFrequency), uint64_t(p.PatternType),
                                 uint64_t(p.Period), uint64_t(p.PatternTypeSpecific), uint64_t(p.PatternTypeSpecificN),
                                 uint64_t(uint32_t(p.EndType)), uint64_t(p.OccurrenceCount), uint64_t(p.EndDate),
                                 uint64_t(a.StartTimeOffset), uint64_t(p.FirstDOW)})
            oracleInput += std::to_string(v) + " ";
        oracleInput += "200\n";
    }
    // Found beside the card reader of the contact tests, whose path the build gives.
    const std::string oracle =
        (std::filesystem::path(VELMOOR_READ_CARDS).parent_path().parent_path() / "recurrence" / "occurrence_oracle.py")
            .string();
    const auto listed = RunPythonLines(oracle, oracleInput);
    // listed[i] is used below as the answer for blobs[i], so a missing or extra list must stop the
    // test here.
    ASSERT_EQ(listed.size(), std::size(blobs));

    std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    std::vector<std::string> outputs;
    for (const char* process : {"UTC", "America/New_York", "Europe/Berlin"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(process));
        std::string all;
        for (size_t i = 0; i < std::size(blobs); ++i) {
            const auto& a = *patterns[i];
            const auto& p = *a.RecurrencePattern;
            // What the blob means: the oracle's occurrences less the deleted days, with the changed
            // occurrences at their new times.
            std::set<std::string> deleted;
            // Keeps the first eight characters, the yyyyMMdd, because deletions are recorded by
            // day while the oracle lists dates with times. The original day of a changed
            // occurrence is in this list as well, so 20070416 is dropped here and returns below as
            // 20070416T110000.
            for (const uint32_t d : p.DeletedInstanceDates)
                deleted.insert(Wall(d).substr(0, 8));
            std::vector<std::string> expected;
            for (const std::string& o : listed[i])
                if (!deleted.count(o.substr(0, 8)))
                    expected.push_back(o);
            // Changed occurrences go in at their new start. They land at the end of the list, so
            // it must be sorted before it is compared; in this text form alphabetical order is
            // also time order.
            for (const auto& e : a.ExceptionInfo)
                expected.push_back(Wall(e.StartDateTime));
            std::sort(expected.begin(), expected.end());

            CalendarFile f;
            // StartDate is the midnight of the first day and the offset is the minutes from there,
            // so a 10:00 start adds 600.
            const std::string dtstart = Wall(uint64_t(p.StartDate) + a.StartTimeOffset);
            // Reads the wall clock as Berlin time to get the UTC instant the property holds. For
            // 26 Mar 2007 10:00, in summer time, that is 1174896000, the same start the series
            // test writes by hand.
            const int64_t start =
                Utilities::LocalToUTC(Utilities::MinutesSince1601ToUnix(p.StartDate + a.StartTimeOffset), berlin.get(), true);
            const int64_t end =
                Utilities::LocalToUTC(Utilities::MinutesSince1601ToUnix(p.StartDate + a.EndTimeOffset), berlin.get(), true);
            const auto blob = FromHex(blobs[i].hex);
            const auto m = f.Make([&](std::shared_ptr<pstsdk::message> m) {
                Text(m, kSubjectTag, blobs[i].name);
                int64_t stamp = 1173000000;
                m->write_prop(kCreationTimeTag, &stamp);
                m->write_prop(kLastModificationTimeTag, &stamp);
                Times(m, *f.file, start, end, "Europe/Berlin");
                // Unlike the series test, no recurring flag is written here, so the rule must come
                // from the blob alone.
                WritePSTNamedBinaryProp(m, *f.file, kRecur, kPSETIDAppointment, blob);
            });
            const std::string text = f.ToICS(*m);
            const auto events = EventLines(text);
            // The number of events depends on the blob: the master comes first, followed by one
            // override per changed occurrence.
            ASSERT_GE(events.size(), 1u) << text;
            EXPECT_EQ(LineOf(events[0], "DTSTART"), "DTSTART;TZID=Europe/Berlin:" + dtstart);
            std::string lines;
            for (const auto& line : events[0])
                if (line.rfind("RRULE", 0) == 0 || line.rfind("EXDATE", 0) == 0)
                    lines += "\r\n" + line;
            // Pairs of original and new start, taken from the overrides after the master. Cutting
            // off a prefix of fixed length relies on both lines carrying the Berlin TZID; if a
            // line were missing, substr would throw on the empty string.
            std::vector<std::pair<std::string, std::string>> moved;
            for (size_t k = 1; k < events.size(); ++k)
                moved.emplace_back(LineOf(events[k], "RECURRENCE-ID").substr(std::string("RECURRENCE-ID;TZID=Europe/Berlin:").size()),
                                   LineOf(events[k], "DTSTART").substr(std::string("DTSTART;TZID=Europe/Berlin:").size()));
            // The result is compared as it is returned, so the expansion must already be in time
            // order.
            EXPECT_EQ(ExpandWithLibical("Europe/Berlin", dtstart, lines, moved), expected) << blobs[i].name << text;
            // dateutil is given just the start and the rule lines and knows nothing of overrides,
            // so these are applied by hand below before the comparison.
            auto dateutil = ExpandWithDateutil({{"Europe/Berlin", dtstart, lines}});
            ASSERT_EQ(dateutil.size(), 1u);
            // An override takes its original occurrence's place.
            for (const auto& [from, to] : moved) {
                // If the original start isn't among the expanded dates, nothing is erased and the
                // list ends up one entry too long. An override pointing at the wrong occurrence
                // therefore fails the comparison.
                dateutil[0].erase(std::remove(dateutil[0].begin(), dateutil[0].end(), from), dateutil[0].end());
                dateutil[0].push_back(to);
            }
            std::sort(dateutil[0].begin(), dateutil[0].end());
            EXPECT_EQ(dateutil[0], expected) << blobs[i].name << text;
            // Collects the events of the three blobs, each from its first SUMMARY on, so that one
            // comparison per zone at the end covers them together.
            all += text.substr(text.find("SUMMARY"));
        }
        outputs.push_back(all);
    }
    DVPlatform::SetProcessTimeZone("UTC");
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

// Display names, file names and categories from outside: a CR LF must not start a line of its own
// and a DQUOTE must not end a parameter; libical reads one event without an error.
TEST(PSTAppointmentToICS, HostileTextsStayInsideTheirLines)
{
    CalendarFile f;
    // Long enough to take the SUMMARY line far past the 75 octets after which iCalendar folds
    // lines, so folding and escaping are tested on the same value.
    const std::string longSummary(2000, 'x');
    const auto m = f.Make([&](std::shared_ptr<pstsdk::message> m) {
        Text(m, kSubjectTag, longSummary + "\r\nEND:VEVENT");
        Times(m, *f.file, 1705309200, 1705314600, nullptr);
        Text(m, kSenderNameTag, "Eve \"the\"\r\nATTENDEE:mailto:forged@example.com");
        Text(m, kSenderEmailAddressTag, "eve@example.com");
        // Both the name and the address contain a CR LF: the name ends up inside a quoted
        // parameter and the address in the value after it, which are two different places to break
        // out of.
        m->add_recipient(u"Mallory\r\nBEGIN:VEVENT\r\nUID:x\r\n\"", 1, u"m@example.com\r\nX:y", u"SMTP");
        const std::vector<DVWString> categories = {u"A, B", u"C;D", u"E\\F"};
        auto map = f.file->get_name_id_map();
        // The tag holds the id of the named property in its upper 16 bits and the type in the
        // lower 16, so an id of 0x8003 would give 0x8003101F. The cast comes before the shift to
        // keep the arithmetic unsigned, and the shift binds tighter than the OR.
        const uint32_t tag =
            uint32_t(map->lookup_or_add_string_named_prop(pstsdk::ps_public_strings, u"Keywords", true)) << 16 | 0x101F;
        const std::vector<DVWString>* p = &categories;
        m->write_prop(tag, &p);
        // The attachment brings its own outside texts, a file name with a CR LF and a quote and a
        // content type with a CR LF, which must not start lines either.
        m->add_attachment(u"a.txt", u"", u"", u"evil\r\nX-INJECTED:1\".txt", u"evil", u"text/plain\r\nX:1",
                          std::vector<uint8_t>{'h', 'i'}, u".txt", false);
    });
    const std::string text = f.ToICS(*m);
    const LibicalReading read = ReadWithLibical(WholeCalendar(text));
    EXPECT_EQ(read.events, 1) << text;
    EXPECT_EQ(read.errors, 0) << text;
    // Each pattern begins with CR LF and so matches only at the start of a line; the same words
    // may still appear inside an escaped value. The event's real END:VEVENT is legitimate, so the
    // last pattern looks for one that is followed by another END line.
    for (const char* forged : {"\r\nATTENDEE:mailto:forged", "\r\nUID:x", "\r\nX-INJECTED", "\r\nX:", "\r\nEND:VEVENT\r\nEND"})
        EXPECT_EQ(text.find(forged), std::string::npos) << forged;
    const auto events = EventLines(text);
    ASSERT_EQ(events.size(), 1u);
    // A comma between categories separates them and stays bare, while a comma, semicolon or
    // backslash within one is escaped. This is how a reader can still tell that "A, B" is a single
    // category.
    EXPECT_EQ(LineOf(events[0], "CATEGORIES"), "CATEGORIES:A\\, B,C\\;D,E\\\\F");
    // 8 + 2000 + 12 = 2020 characters: the CR LF has turned into the two characters of an escaped
    // line break, and nothing of the long subject has been cut.
    EXPECT_EQ(LineOf(events[0], "SUMMARY").size(), std::string("SUMMARY:").size() + 2000 + std::string("\\nEND:VEVENT").size());
}

// The PST calendar and task items reach the converter through the seam the registration fills.
TEST(PSTAppointmentToICS, RegistrationFillsTheItemSeam)
{
    // The seams are shared by the process and another test may have registered already. Emptying
    // them first shows that it is RegisterConverters that fills this one.
    ResetPSTConverterSeams();
    EXPECT_FALSE(GetPSTConverterSeams().itemToICS);
    RegisterConverters();
    EXPECT_TRUE(GetPSTConverterSeams().itemToICS);
}

}  // namespace VelmoorTest::calendar::pstics

namespace VelmoorTest::calendar::pstics {

// An appointment as another program wrote it (the builder's store, an ANSI file too): the zone by
// its description alone, the series with its moved occurrence, the alarm.
TEST(PSTAppointmentToICS, BuilderStoreAppointment)
{
    using namespace VelmoorTest::PstBuilder;
    const Bytes appointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    const Bytes commonSet = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    for (const Variant variant : {Variant::Unicode, Variant::Ansi}) {
        StoreOptions options;
        // The same appointment is built in both file formats. The string properties take the
        // variant too, and the converter is told below which of the two it reads.
        options.ndb.variant = variant;
        // The builder's own names take 0x8000 (PidLidReminderDelta) and 0x8001; these follow from 0x8002.
        options.namedProps = {
            {appointmentSet, false, 0x820D, ""},  // 0x8002 start
            {appointmentSet, false, 0x820E, ""},  // 0x8003 end
            {appointmentSet, false, 0x8208, ""},  // 0x8004 location
            {appointmentSet, false, 0x8216, ""},  // 0x8005 recurrence
            {appointmentSet, false, 0x8234, ""},  // 0x8006 zone description
            {commonSet, false, 0x8503, ""},       // 0x8007 reminder set
        };
        MessageSpec appointment;
        appointment.subject = "Weekly";
        appointment.messageClass = "IPM.Appointment";
        appointment.body = "Agenda, as always.\r\n";
        appointment.senderName = "Bob";
        appointment.senderAddress = "bob@example.com";
        // PST times count 100-nanosecond ticks from 1601, so the 11644473600 seconds between 1601
        // and 1970 are added before multiplying by 10000000. The start becomes 128193696000000000.
        // The ull suffixes matter, as these values don't fit in 32 bits.
        appointment.extraProps = {
            TimeProp(0x8002, (1174896000ull + 11644473600ull) * 10000000ull),  // 26 Mar 2007 08:00 UTC
            TimeProp(0x8003, (1174897800ull + 11644473600ull) * 10000000ull),
            StringProp(0x8004, "Room 1", variant),
            BinaryProp(0x8005, FromHex(kWeeklyWithExceptionBlob)),
            StringProp(0x8006, "W. Europe Standard Time", variant),
            BoolProp(0x8007, true),
            LongProp(0x8000, 30),
        };
        ConverterTestStore pst({appointment}, options);
        std::ostringstream out;
        ASSERT_EQ(ConvertPSTAppointmentToICS(out, *pst.messages[0], *pst.file, variant == Variant::Unicode, 1252), 0);
        const std::string text = out.str();
        const auto events = EventLines(text);
        ASSERT_EQ(events.size(), 2u) << text;
        // The start is stored as 08:00 UTC and no zone blob is written, so both the 10:00 and the
        // Europe/Berlin name have to come from the description "W. Europe Standard Time".
        EXPECT_EQ(LineOf(events[0], "DTSTART"), "DTSTART;TZID=Europe/Berlin:20070326T100000");
        // COUNT includes the occurrence that was moved, which agrees with the twelve that the
        // series test gets from the same blob.
        EXPECT_EQ(LineOf(events[0], "RRULE"), "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH,FR;COUNT=12;WKST=SU");
        EXPECT_EQ(LineOf(events[0], "LOCATION"), "LOCATION:Room 1");
        // The line break at the end of the body is kept as an escaped one; the converter must not
        // trim it.
        EXPECT_EQ(LineOf(events[0], "DESCRIPTION"), "DESCRIPTION:Agenda\\, as always.\\n");
        EXPECT_EQ(LineOf(events[0], "TRIGGER"), "TRIGGER:-PT30M") << text;
        EXPECT_EQ(LineOf(events[1], "RECURRENCE-ID"), "RECURRENCE-ID;TZID=Europe/Berlin:20070416T100000");
        const LibicalReading read = ReadWithLibical(WholeCalendar(text));
        EXPECT_EQ(read.events, 2);
        EXPECT_EQ(read.errors, 0) << text;
    }
}

}  // namespace VelmoorTest::calendar::pstics
