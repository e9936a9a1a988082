/*
 * Builds event records of Outlook for Mac in the two layouts, numbered 0 and 1, and checks what
 * the converters make of them as iCalendar text and as PST appointments. MakeEvent turns an
 * EventRecord into a file and loads it as an asset; ConvertAs and Convert give the text, while the
 * PST tests call the registered seam on a new message. Libical, dateutil and pypff act as
 * independent readers of the results. The seams and the process time zone are shared by the whole
 * process, so tests register converters before use and put the zone back to UTC.
 */
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <sstream>

#include "converters/calendar/PSTAppointmentProperties.h"
#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "converters/olk/OLKAppointmentToICSConverter.h"
#include "converters/olk/OLKConvertersRegistration.h"
#include "core/time/CivilDates.h"
#include "platform/ProcessTimeZone.h"
#include "pst/messaging/TimeValues.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKRecordFactory.h"
#include "tests/converters/olk/OLKPSTTestFile.h"
#include "tests/converters/recurrence/DateutilExpansion.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using olkbuild::Bytes;
using olkbuild::Id;

namespace {

// Minutes since 1601 of a UTC (or wall-clock) date and time.
uint32_t IcsMinutes(int64_t year, int month, int day, int hour = 0, int minute = 0)
{
    // The day difference is taken in 64 bits and then scaled. 7 June 2021 is day 153559 after 1
    // January 1601, so 07:00 gives 153559 * 1440 + 420 = 221125380, which fits 32 bits easily.
    const int64_t days = Utilities::CivilDaysFromDate(year, month, day) - Utilities::CivilDaysFromDate(1601, 1, 1);
    return static_cast<uint32_t>(days * 1440 + hour * 60 + minute);
}

// The defaults make a complete one-hour event. An unset optional or an empty string makes
// MakeEvent leave the entry out of the record altogether, which is how tests get missing fields as
// opposed to zero ones.
struct EventRecord {
    std::string uid = "olk-event-1";
    std::u16string subject = u"Planning";
    std::u16string location;
    std::u16string description;
    std::optional<uint32_t> start = IcsMinutes(2021, 6, 7, 7);  // 09:00 in Berlin
    std::optional<uint32_t> end = IcsMinutes(2021, 6, 7, 8);
    std::string zone = "Europe/Berlin";
    std::optional<uint32_t> reminder;
    std::optional<uint32_t> transparency;
    bool recurring = false;
    // Already encoded for one layout, since its tags and numbers depend on it. Tests with a rule
    // therefore set it anew for each layout and do not use Convert, which passes one record to
    // both.
    std::optional<olkbuild::Table> rule;
    // Type, name and address. MakeEvent leaves out an unset type and an empty name but writes the
    // address in each case.
    std::vector<std::tuple<std::optional<uint32_t>, std::u16string, std::string>> attendees;
    bool zeroCreation = false;
};

// Each field has two tags, a long one for layout 1 and a short one for layout 0, built as in
// WeeklyRule: type 3 with number 0x13 is 0x03000013 or 0x0313. A new field needs both, or the
// layouts stop giving the same text.
std::shared_ptr<olkintp::OLKAsset> MakeEvent(const VelmoorTest::TempDir& dir, int v, const EventRecord& r)
{
    olkbuild::Table t;
    if (!r.uid.empty())
        t.entries.push_back({Id(v, 0x1E000004, 0x1E04), olkbuild::Narrow(r.uid)});
    if (!r.subject.empty())
        t.entries.push_back({Id(v, 0x1F000002, 0x1F02), olkbuild::Wide(v, r.subject)});
    if (!r.location.empty())
        t.entries.push_back({Id(v, 0x1F000004, 0x1F04), olkbuild::Wide(v, r.location)});
    if (!r.description.empty())
        t.entries.push_back({Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, r.description)});
    if (r.start)
        t.entries.push_back({Id(v, 0x03000013, 0x0313), olkbuild::U32(v, *r.start)});
    if (r.end)
        t.entries.push_back({Id(v, 0x03000014, 0x0314), olkbuild::U32(v, *r.end)});
    if (r.reminder)
        t.entries.push_back({Id(v, 0x03000006, 0x0306), olkbuild::U32(v, *r.reminder)});
    if (r.transparency)
        t.entries.push_back({Id(v, 0x0300001D, 0x031D), olkbuild::U32(v, *r.transparency)});
    if (r.recurring)
        t.entries.push_back({Id(v, 0x0B000003, 0x0B03), olkbuild::U8(1)});
    if (r.rule)
        t.entries.push_back({Id(v, 0x0D000002, 0x0D02), olkbuild::BuildTable(v, *r.rule)});
    // The zone name is not stored directly but as the single entry of a nested table.
    if (!r.zone.empty())
        t.entries.push_back({Id(v, 0x0D000009, 0x0D09), olkbuild::BuildTable(v, {{{0x4346747A, olkbuild::Narrow(r.zone)}}})});
    // Here the layouts differ in more than the tag: layout 1 holds the time as a double, layout 0
    // as a 64-bit integer. Both are written as zero, a creation time that is present but says
    // nothing.
    if (r.zeroCreation)
        t.entries.push_back({Id(v, 0x4D000011, 0x0703), v == 1 ? olkbuild::Double(0) : olkbuild::U64(0, 0)});
    // Each attendee becomes a table of its own, and the finished tables go into one list entry.
    if (!r.attendees.empty()) {
        std::vector<Bytes> list;
        for (const auto& [type, name, address] : r.attendees) {
            olkbuild::Table a;
            if (type)
                a.entries.push_back({Id(v, 0x03000001, 0x0301), olkbuild::U32(v, *type)});
            if (!name.empty())
                a.entries.push_back({Id(v, 0x1F000001, 0x1F01), olkbuild::Wide(v, name)});
            a.entries.push_back({Id(v, 0x1E000001, 0x1E01), olkbuild::Narrow(address)});
            list.push_back(olkbuild::BuildTable(v, a));
        }
        t.entries.push_back({Id(v, 0x0D00000B, 0x0D0B), olkbuild::RecordList(v, list)});
    }
    const Bytes bytes = olkbuild::RecordFile(v, olkbuild::kEvent, olkbuild::BuildTable(v, t));
    // The file extension follows the layout, and the name is the same for each record of a layout,
    // so tests give each record its own TempDir.
    const auto path = dir.WriteFile(std::string("e") + (v == 1 ? ".olk15event" : ".olk14event"),
                                    std::string(bytes.begin(), bytes.end()));
    return olkintp::CreateOLKRecord(OLKTest::SystemPath(path));
}

// V has to be the layout the asset was built with. Otherwise the cast gives null and the returned
// text fails the searches made in it.
template <int V>
std::string ConvertAs(const std::shared_ptr<olkintp::OLKAsset>& asset)
{
    auto event = std::dynamic_pointer_cast<olkintp::OLKCalenderEvent<V>>(asset);
    if (!event)
        return "(no event)";
    std::ostringstream out;
    OLKAppointmentToICSConverter<V> converter;
    EXPECT_EQ(converter.Convert(out, event, "key"), 0);
    return out.str();
}

// The text of both layouts, which must be the same.
std::string Convert(const EventRecord& record)
{
    VelmoorTest::TempDir dir0, dir1;
    const std::string v1 = ConvertAs<1>(MakeEvent(dir1, 1, record));
    const std::string v0 = ConvertAs<0>(MakeEvent(dir0, 0, record));
    EXPECT_EQ(v0, v1);
    return v1;
}

// The VEVENTs libical reads from the text.
std::vector<icalcomponent*> Parse(const std::string& text, icalcomponent*& calendar)
{
    // The converter writes bare VEVENT blocks, so they are wrapped in a minimal calendar before
    // libical reads them.
    const std::string whole = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + text + "END:VCALENDAR\r\n";
    calendar = icalparser_parse_string(whole.c_str());
    std::vector<icalcomponent*> events;
    if (calendar == nullptr)
        return events;
    // The collected pointers belong to calendar and are not copies: the caller frees calendar, and
    // only after its last use of an event. If parsing fails, calendar is null and the list is
    // empty.
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        events.push_back(c);
    return events;
}

// A weekly rule with interval 1, a count of 6 and an end date of 18 June 2021. End type 0x2022
// ends the series by count and 0x2021 by date; the dates 7, 9, 11, 14, 16 and 18 June satisfy
// both, so the two variants must expand alike.
olkbuild::Table WeeklyRule(int v, uint32_t endType)
{
    // The value type goes into the top byte of the tag and the field number into the low part:
    // tag(3, 15) is 0x0300000F in layout 1 and 0x030F in layout 0.
    const auto tag = [&](uint32_t type, uint32_t n) { return v == 1 ? type * 0x1000000 + n : type * 0x100 + n; };
    return {{{tag(2, 1), olkbuild::U16(v, 0x200B)},
             {tag(3, 2), olkbuild::U32(v, 1)},
             {tag(3, 3), olkbuild::U32(v, endType)},
             {tag(3, 4), olkbuild::U32(v, 6)},
             {tag(3, 7), olkbuild::U32(v, 0x2A)},
             {tag(3, 15), olkbuild::U32(v, IcsMinutes(2021, 6, 7))},
             {tag(3, 16), olkbuild::U32(v, IcsMinutes(2021, 6, 18))}}};
}

}  // namespace

TEST(OLKAppointmentToICS, OutsideTextNeverForgesALineOrBreaksAParameter)
{
    EventRecord record;
    // Written unescaped, this subject would close the event and open a second one, which is why
    // exactly one event is required below.
    record.subject = u"Lunch\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:forged";
    record.location = u"Room 4; floor 2, \"east\"";
    record.description = u"<p>Agenda\r\nATTENDEE:MAILTO:evil@x</p>";
    // The three entries cover three outcomes: type 2 gives a required role and CUTYPE=RESOURCE, a
    // missing type gives the optional role, and type 3 gives no role at all.
    record.attendees = {{2, u"Board \"room\"\r\nX-FORGED:1", "room@example.com"},
                        {std::nullopt, u"", "opt@example.com"},
                        {3, u"Third", "third@example.com"}};
    record.transparency = 1;
    record.reminder = 10;
    const std::string text = Convert(record);
    icalcomponent* calendar = nullptr;
    const auto events = Parse(text, calendar);
    ASSERT_EQ(events.size(), 1u) << text;
    // The CRLFs come back as LF because iCalendar escapes a line break inside a text as a single
    // \n.
    EXPECT_STREQ(icalcomponent_get_summary(events[0]), "Lunch\nEND:VEVENT\nBEGIN:VEVENT\nSUMMARY:forged");
    EXPECT_STREQ(icalcomponent_get_location(events[0]), "Room 4; floor 2, \"east\"");
    EXPECT_STREQ(icalcomponent_get_uid(events[0]), "olk-event-1");
    EXPECT_EQ(icalcomponent_count_properties(events[0], ICAL_ATTENDEE_PROPERTY), 3);
    // A second X property would mean that the attendee name had started a line of its own.
    EXPECT_EQ(icalcomponent_count_properties(events[0], ICAL_X_PROPERTY), 1) << text;  // X-ENTOURAGE_UUID
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << text;
    // Everything libical returned points into calendar, so it is freed after the last such check;
    // the searches below use the converter's own text.
    icalcomponent_free(calendar);

    // A parameter value cannot contain a double quote even when it is quoted, so the name's quotes
    // become apostrophes, and its line break is dropped, which joins 'room' and X-FORGED.
    EXPECT_NE(text.find("\r\nATTENDEE;ROLE=REQ-PARTICIPANT;CN=\"Board 'room'X-FORGED:1\";RSVP=TRUE;CUTYPE=RESOURCE:MAILTO:room@example.com"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\r\nATTENDEE;ROLE=OPT-PARTICIPANT;RSVP=TRUE:MAILTO:opt@example.com"), std::string::npos);
    EXPECT_NE(text.find("\r\nATTENDEE;CN=\"Third\";RSVP=TRUE:MAILTO:third@example.com"), std::string::npos);
    // The record holds 07:00 UTC. Berlin is two hours ahead in June, so the local time is 09:00,
    // written with a TZID and without a closing Z.
    EXPECT_NE(text.find("\r\nDTSTART;TZID=Europe/Berlin:20210607T090000\r\nDTEND;TZID=Europe/Berlin:20210607T100000"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\r\nTRANSP:TRANSPARENT"), std::string::npos);
    EXPECT_NE(text.find("\r\nTRIGGER:-PT10M\r\nACTION:DISPLAY"), std::string::npos);
    // rfind from position 0 matches at the very start or not at all, so this tests the beginning
    // of the text. Together with the next check it shows that no calendar wrapper is written.
    EXPECT_EQ(text.rfind("BEGIN:VEVENT", 0), 0u);
    EXPECT_TRUE(text.ends_with("\r\nEND:VEVENT\r\n"));
}

TEST(OLKAppointmentToICS, UnknownValuesAreLeftOut)
{
    EventRecord record;
    record.uid.clear();
    record.zone.clear();
    // A zero time counts as unknown. It would otherwise appear as a real date in CREATED and
    // DTSTAMP.
    record.zeroCreation = true;
    record.start.reset();
    const std::string text = Convert(record);
    EXPECT_EQ(text.find("CREATED"), std::string::npos) << text;
    EXPECT_EQ(text.find("DTSTAMP"), std::string::npos) << text;
    EXPECT_EQ(text.find("DTSTART"), std::string::npos) << text;
    EXPECT_EQ(text.find("VALARM"), std::string::npos) << text;
    // With no zone to name, the end is written in UTC: the record's 08:00 with a closing Z.
    EXPECT_NE(text.find("\r\nDTEND:20210607T080000Z"), std::string::npos) << text;
    // No UID in the record: one made from the item, the same on every conversion.
    EXPECT_NE(text.find("\r\nUID:"), std::string::npos);
    // The second Convert builds its files in new directories, so a UID that depended on the path
    // would make the texts differ. Convert itself already requires it to be the same for both
    // layouts.
    EXPECT_EQ(text, Convert(record));
}

// A weekly series on Monday, Wednesday and Friday from Monday 7 June 2021, 09:00 in Berlin: libical
// expands the written lines to the occurrences the record describes, in every process zone.
TEST(OLKAppointmentToICS, RecurringEventsExpandToTheRecordsOccurrences)
{
    // These are wall-clock times in Berlin, so the same list applies whatever zone the process
    // runs in.
    const std::vector<std::string> expected = {"20210607T090000", "20210609T090000", "20210611T090000",
                                               "20210614T090000", "20210616T090000", "20210618T090000"};
    std::vector<VelmoorTest::DateutilSeries> dateutilSeries;
    for (const char* processZone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(processZone));
        for (const uint32_t endType : {0x2022u, 0x2021u}) {
            EventRecord record;
            record.recurring = true;
            VelmoorTest::TempDir dir0, dir1;
            record.rule = WeeklyRule(1, endType);
            const std::string v1 = ConvertAs<1>(MakeEvent(dir1, 1, record));
            record.rule = WeeklyRule(0, endType);
            const std::string v0 = ConvertAs<0>(MakeEvent(dir0, 0, record));
            EXPECT_EQ(v0, v1);
            EXPECT_NE(v1.find("\r\nRRULE:"), std::string::npos) << v1;
            EXPECT_EQ(VelmoorTest::ExpandWithLibical("Europe/Berlin", "20210607T090000", v1), expected)
                << v1 << "process " << processZone;
            std::string lines;
            // Only the recurrence lines go to dateutil, because the start and its zone are passed
            // separately. They are joined with leading CRLFs into one string per series.
            for (const auto& line : VelmoorTest::LinesOf(v1))
                if (line.rfind("RRULE:", 0) == 0 || line.rfind("EXDATE", 0) == 0)
                    lines += "\r\n" + line;
            // Three zones with two end types make six series, expanded together after the loop.
            dateutilSeries.push_back({"Europe/Berlin", "20210607T090000", lines});
        }
    }
    DVPlatform::SetProcessTimeZone("UTC");
    // The second reader: python3-dateutil gives the same occurrences.
    const auto expanded = VelmoorTest::ExpandWithDateutil(dateutilSeries);
    // The sizes are compared first, since the loop below would pass without checking anything if
    // the script returned nothing.
    ASSERT_EQ(expanded.size(), dateutilSeries.size());
    for (const auto& occurrences : expanded)
        EXPECT_EQ(occurrences, expected);
}

// The series is written as its rule alone: the log says so once per series, at the level the
// program logs at unless told otherwise.
TEST(OLKAppointmentToICS, ASeriesSaysOnceAtTheDefaultLevelThatItsChangedOccurrencesAreLeft)
{
    // The capture runs at LogError while the expected line is marked [Info], so the count also
    // shows that this message gets through at that level.
    OLKTest::LogCapture log(DraveneCommon::LogError);
    EventRecord record;
    record.recurring = true;
    record.rule = WeeklyRule(1, 0x2022u);
    VelmoorTest::TempDir dir;
    // Converts a single layout, which is why the line is expected once; Convert would run the
    // converter twice.
    const std::string text = ConvertAs<1>(MakeEvent(dir, 1, record));
    EXPECT_NE(text.find("\r\nRRULE:"), std::string::npos) << text;
    EXPECT_EQ(log.Count("[Info] Changed and deleted occurrences of an Outlook for Mac series are not carried over."),
              1u)
        << log.Text();
}

TEST(OLKAppointmentToICS, RecurringWithoutRuleIsOneEventAndALogLine)
{
    OLKTest::LogCapture log(DraveneCommon::LogError);
    EventRecord record;
    record.recurring = true;
    const std::string text = Convert(record);
    EXPECT_EQ(text.find("RRULE"), std::string::npos);
    // Two lines because Convert runs both layouts, each of which logs the missing rule once.
    EXPECT_EQ(log.Count("Empty recurrence pattern."), 2u);
}

// The asset's seam: the registered converter answers, and a failed one leaves the caller's stream
// untouched.
TEST(OLKAppointmentToICS, AssetWritesThroughTheSeamAllOrNothing)
{
    VelmoorTest::TempDir dir;
    auto event = std::dynamic_pointer_cast<olkintp::OLKCalenderEvent<1>>(MakeEvent(dir, 1, EventRecord{}));
    ASSERT_TRUE(event);
    auto store = std::make_shared<olkintp::OLKStore>(OLKTest::SystemPath(dir.Path()), 0);
    OLKCalendarAsset<1> asset(event, store);
    // Has to come before ConvertToICS, as the asset reaches the converter through the seams and
    // not directly.
    RegisterOLKConverters();
    std::ostringstream out;
    EXPECT_EQ(asset.ConvertToICS(out, 0, false, nullptr, nullptr), 0);
    EXPECT_NE(out.str().find("SUMMARY:Planning"), std::string::npos);
    // Stands in for a converter that fails halfway: it writes part of an event and then returns 2.
    // The caller must get that code but none of the text.
    GetOLKConverterSeams().eventToICS = [](std::ostream& output, int, const std::shared_ptr<olkintp::OLKAsset>&,
                                          const olkintp::OLKStore&) {
        output << "BEGIN:VEVENT\r\nSUMMARY:half";
        return 2;
    };
    std::ostringstream failed;
    EXPECT_EQ(asset.ConvertToICS(failed, 0, false, nullptr, nullptr), 2);
    EXPECT_EQ(failed.str(), "");
    ResetOLKConverterSeams();
}

namespace {

// Every value pypff finds in the messages: "M <TAB> node id", then "<tag> <TAB> value" for texts
// (UTF-8 in hex), numbers and binaries (hex).
constexpr const char* kPypffValues =
    "import sys, pypff\n"
    "f = pypff.file(); f.open(sys.argv[1])\n"
    "def walk(folder):\n"
    "    for i in range(folder.number_of_sub_folders):\n"
    "        s = folder.get_sub_folder(i)\n"
    "        for j in range(s.number_of_sub_messages):\n"
    "            m = s.get_sub_message(j)\n"
    "            print('M\\t%d' % m.identifier)\n"
    "            for r in range(m.number_of_record_sets):\n"
    "                rs = m.get_record_set(r)\n"
    "                for k in range(rs.number_of_entries):\n"
    "                    e = rs.get_entry(k)\n"
    "                    tag = '%08x' % (e.entry_type << 16 | e.value_type)\n"
    "                    data = e.data or b''\n"
    "                    if e.value_type == 0x1f:\n"
    "                        print('%s\\t%s' % (tag, data.decode('utf-16-le').rstrip('\\x00').encode('utf-8').hex()))\n"
    "                    elif e.value_type in (0x03, 0x0b, 0x40, 0x102):\n"
    "                        print('%s\\t%s' % (tag, data.hex()))\n"
    "        walk(s)\n"
    "walk(f.get_root_folder())\n";

// Lower-case digits with the high half first, so 0x2A gives "2a"; this matches Python's hex(),
// whose output is compared with it as plain text.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t c : bytes)
        out += {digits[c >> 4], digits[c & 15]};
    return out;
}

}  // namespace

// A weekly series written into a PST appointment through the registered converter: subject,
// place, times in UTC, reminder, and the recurrence blob the record describes, the same for both
// layouts and every process zone; pypff reads the same values.
TEST(OLKtoPSTCalendar, WeeklySeriesBecomesARecurringAppointment)
{
    using namespace PSTAppointment;
    RegisterOLKConverters();
    // Set on the layout 1 pass and compared on the layout 0 pass that follows, so the inner loop
    // has to run 1 before 0.
    std::string firstLayout;
    for (const char* processZone : {"UTC", "America/New_York"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(processZone));
        for (const uint32_t endType : {0x2022u, 0x2021u})
            for (const int v : {1, 0}) {
                SCOPED_TRACE(testing::Message() << "layout " << v << " end " << std::hex << endType << " " << processZone);
                EventRecord record;
                record.recurring = true;
                record.location = u"Room 4";
                record.reminder = 10;
                // Built for the same v that MakeEvent gets in the next lines; a rule of the other
                // layout would carry tags this record does not use.
                record.rule = WeeklyRule(v, endType);
                VelmoorTest::TempDir dir;
                const auto asset = MakeEvent(dir, v, record);
                olkintp::OLKStore store(OLKTest::SystemPath(dir.Path()), 0);
                OLKTest::PSTTarget target(u"Calendar", u"IPF.Appointment");
                const auto m = target.Write(u"IPM.Appointment", [&](pstsdk::message& message, std::shared_ptr<pstsdk::pst> file) {
                    return GetOLKConverterSeams().eventToPST(message, file, asset, store);
                });
                ASSERT_TRUE(m);
                const auto& bag = m->get_property_bag();
                EXPECT_EQ(OLKTest::PSTText(*m, kSubjectTag), "Planning");
                // Named properties have no fixed id, so the tag is resolved through the target
                // file before the value is read.
                EXPECT_EQ(OLKTest::PSTText(*m, target.Named(kPSETIDAppointment, kLocation, kUnicode)), "Room 4");
                // 18785 days after 1970 plus seven hours is 1623049200 seconds. The appointment
                // times are in UTC, unlike the offsets in the recurrence blob below.
                const int64_t start = Utilities::CivilDaysFromDate(2021, 6, 7) * 86400 + 7 * 3600;
                EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, target.Named(kPSETIDAppointment, kStartWhole, kSysTime)), start);
                EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, target.Named(kPSETIDAppointment, kEndWhole, kSysTime)),
                          start + 3600);
                EXPECT_EQ(bag.read_4byte_value(target.Named(kPSETIDCommon, kReminderDelta, kLong)), 10u);
                EXPECT_NE(bag.read_1byte_value(target.Named(kPSETIDAppointment, kRecurring, kBoolean)), 0u);
                const uint32_t recurTag = target.Named(kPSETIDAppointment, kRecur, kBinary);
                // Fatal because the blob is read straight after. A tag of 0 is treated as a name
                // that was not found, and is ruled out before the bag is asked.
                ASSERT_TRUE(recurTag != 0 && bag.prop_exists(recurTag));
                const auto blob = bag.read_variable_value(recurTag);
                const auto pattern = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
                ASSERT_TRUE(pattern && pattern->RecurrencePattern);
                const auto& p = *pattern->RecurrencePattern;
                // Frequency, day mask and interval must arrive just as WeeklyRule set them:
                // 0x200B, 0x2A and 1.
                EXPECT_EQ(p.RecurFrequency, 0x200B);
                EXPECT_EQ(p.PatternType, 1);
                EXPECT_EQ(p.PatternTypeSpecific, 0x2Au);
                EXPECT_EQ(p.Period, 1u);
                // Dates in the pattern are midnights in wall-clock time, counted in minutes since
                // 1601, so no zone offset may enter here.
                EXPECT_EQ(p.StartDate, IcsMinutes(2021, 6, 7));
                EXPECT_EQ(p.EndDate, IcsMinutes(2021, 6, 18));
                // The number of occurrences is checked for the series that ends by count; for the
                // one that ends by date the type alone is checked.
                if (endType == 0x2022u) {
                    EXPECT_EQ(p.EndType, 0x2022);
                    EXPECT_EQ(p.OccurrenceCount, 6u);
                } else {
                    EXPECT_EQ(p.EndType, 0x2021);
                }
                // Minutes from midnight in the event's own zone: 09:00 in Berlin is 9 * 60 = 540
                // and 10:00 is 600. Taken from UTC the start would be 420.
                EXPECT_EQ(pattern->StartTimeOffset, 540u);
                EXPECT_EQ(pattern->EndTimeOffset, 600u);
                EXPECT_EQ(pattern->ExceptionCount, 0u);

                // The same message, layout for layout.
                std::string all = Hex(blob);
                // Adds each Unicode text to the hex of the blob, so a difference between the
                // layouts in any of them shows in one comparison. Times and numbers are covered by
                // the checks above.
                for (const uint32_t tag : bag.list_prop_tags())
                    if ((tag & 0xFFFF) == kUnicode)
                        all += "\n" + OLKTest::PSTText(*m, tag);
                if (v == 1)
                    firstLayout = all;
                else
                    EXPECT_EQ(all, firstLayout);

                // Of the eight combinations one goes to pypff, as the others carry the same
                // values. If the module cannot be imported the loop simply moves on, and the
                // checks above still count.
                if (v != 1 || endType != 0x2022u || std::string(processZone) != "UTC" ||
                    VelmoorTest::RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0)
                    continue;
                // pypff: every text, number, time and binary it reads is ours under the same tag.
                const auto script = target.dir.WriteFile("values.py", kPypffValues);
                const auto run = VelmoorTest::RunCommand("/usr/bin/python3 " + VelmoorTest::Quoted(script) + " " +
                                                         VelmoorTest::Quoted(target.path));
                ASSERT_EQ(run.exitCode, 0) << run.output;
                std::istringstream lines(run.output);
                size_t compared = 0;
                bool sawRecur = false;
                for (std::string line; std::getline(lines, line);) {
                    const size_t tab = line.find('\t');
                    ASSERT_NE(tab, std::string::npos) << line;
                    if (line.rfind("M\t", 0) == 0) {
                        // The target holds one message, so the id must be ours; the property lines
                        // after it are then compared with this bag.
                        EXPECT_EQ(std::stoul(line.substr(2)), m->get_id());
                        continue;
                    }
                    const uint32_t tag = uint32_t(std::stoul(line.substr(0, tab), nullptr, 16));
                    const std::string value = line.substr(tab + 1);
                    SCOPED_TRACE(line);
                    // Fatal, since the reads below need the property to be there.
                    ASSERT_TRUE(bag.prop_exists(tag));
                    const uint16_t type = tag & 0xFFFF;
                    if (type == kUnicode) {
                        const std::string text = OLKTest::PSTText(*m, tag);
                        EXPECT_EQ(value, Hex(std::vector<uint8_t>(text.begin(), text.end())));
                    } else if (type == kBinary) {
                        EXPECT_EQ(value, Hex(bag.read_variable_value(tag)));
                        sawRecur = sawRecur || tag == recurTag;
                    } else {
                        // Little-endian numbers: booleans and longs in 4 bytes or fewer, times in 8.
                        uint64_t number = 0;
                        // Takes the hex pairs from the end, because the last byte is the most
                        // significant: "0a000000" is read as 00, 00, 00, 0a and gives 10. An empty
                        // value gives 0.
                        for (size_t k = value.size(); k >= 2; k -= 2)
                            number = number << 8 | std::stoul(value.substr(k - 2, 2), nullptr, 16);
                        const uint64_t ours = type == kSysTime ? bag.read_8byte_value(tag)
                                              : type == kBoolean ? uint64_t(bag.read_1byte_value(tag) != 0)
                                                                 : bag.read_4byte_value(tag);
                        // Booleans are compared as zero or not zero, so the width in which each
                        // reader returns them does not matter.
                        EXPECT_EQ(type == kBoolean ? uint64_t(number != 0) : number, ours);
                    }
                    ++compared;
                }
                // Guards against a script that ends well but prints little or nothing, which would
                // leave the loop with nothing to compare.
                EXPECT_GT(compared, 20u) << run.output;
                // Shows that the recurrence blob was among the values compared, and not just the
                // texts and numbers.
                EXPECT_TRUE(sawRecur) << run.output;
            }
    }
    DVPlatform::SetProcessTimeZone("UTC");
}

// A record that gives no event writes nothing: the folder's copy-in deletes the new message.
TEST(OLKtoPSTCalendar, UnreadableRecordWritesNothing)
{
    RegisterOLKConverters();
    OLKTest::PSTTarget target(u"Calendar", u"IPF.Appointment");
    // A null asset stands for a record that could not be read.
    const std::shared_ptr<olkintp::OLKAsset> none;
    VelmoorTest::TempDir dir;
    olkintp::OLKStore store(OLKTest::SystemPath(dir.Path()), 0);
    EXPECT_FALSE(target.Write(
        u"IPM.Appointment",
        [&](pstsdk::message& message, std::shared_ptr<pstsdk::pst> file) {
            // The seam reports 2, the same code that is passed to Write as its last argument. The
            // subject is checked before returning, while the message still exists, to show that
            // the failure came before anything was written to it.
            const int result = GetOLKConverterSeams().eventToPST(message, file, none, store);
            EXPECT_FALSE(message.get_property_bag().prop_exists(PSTAppointment::kSubjectTag));
            return result;
        },
        2));
}
