/*
 * Checks the recurrence XML made from stored recurrence properties, and that it means the same
 * when read back. Tests describe a series as a Record, Build turns it into a property table of
 * either layout, and Xml or Utf8Xml runs a writer on it. Value picks single elements out of the
 * text, while ReadBack sends the whole text through the recurrence reader. Dates are wall-clock
 * minutes since 1601 both in the records and in the structures read back, which lets the tests
 * compare them directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "converters/olk/OPFRecurrenceWriter.h"
#include "converters/recurrence/OPFRecurrenceReader.h"
#include "core/time/CivilDates.h"
#include "platform/ProcessTimeZone.h"
#include "sources/olk/OLKCalendar.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/sources/olk/OLKTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Wall-clock minutes since 1601 of a date and time.
uint32_t WallMinutes(int64_t year, int month, int day, int hour = 0, int minute = 0)
{
    // For 2021-03-10 this is 153470 days, and the function returns 220996800. Both day numbers
    // come from the same function, so its own starting day cancels out.
    const int64_t days = Utilities::CivilDaysFromDate(year, month, day) - Utilities::CivilDaysFromDate(1601, 1, 1);
    return static_cast<uint32_t>(days * 1440 + hour * 60 + minute);
}

// A recurrence record: the frequency (16-bit) and the 32-bit properties by number.
struct Record {
    // Left unset, the property is missing from the table, which is not the same as a stored 0.
    std::optional<uint16_t> frequency;
    std::map<uint32_t, uint32_t> values;
};

olkintp::OLKWrappedDataPtr Build(const Record& record, int v)
{
    olkbuild::Table table;
    if (record.frequency)
        table.entries.push_back({olkbuild::Id(v, 0x02000001, 0x0201), olkbuild::U16(v, *record.frequency)});
    // The number is added to a base for each layout: property 15 gets the id 0x0300000F in layout
    // 1 and 0x030F in layout 0. Numbers missing from the map write nothing, so the writer meets an
    // absent property.
    for (const auto& [number, value] : record.values)
        table.entries.push_back({olkbuild::Id(v, 0x03000000 + number, 0x0300 + number), olkbuild::U32(v, value)});
    return OLKTest::Wrap(olkbuild::BuildTable(v, table), v);
}

std::string Xml(const Record& record, int v, const std::string& zone = "", bool quiet = true)
{
    // Absent properties log a line each; the tests that count lines ask for them.
    std::optional<OLKTest::LogCapture> silence;
    // The optional keeps the capture alive until the function returns. With quiet off none is made
    // here, so the lines reach the capture that the test itself holds.
    if (quiet)
        silence.emplace(DraveneCommon::LogError + 1);
    const olkintp::OLKRecurrenceRule rule(Build(record, v), 0, zone);
    const std::u16string text = v == 1 ? rule.ToOPFXML<1>(0) : rule.ToOPFXML<0>(0);
    std::string out;
    // Cuts each UTF-16 unit to one byte, which is lossless for the ASCII text these records give.
    for (const char16_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// The UTF-8 form, in UTC, as the event converter writes it for its own parse.
std::string Utf8Xml(const Record& record, int v)
{
    const OLKTest::LogCapture silence(DraveneCommon::LogError + 1);
    const olkintp::OLKPropertyData properties(Build(record, v), false);
    return v == 1 ? WriteOPFEventRecurrenceUTF8<1>(properties, nullptr, 0)
                  : WriteOPFEventRecurrenceUTF8<0>(properties, nullptr, 0);
}

// The text of one element (the first of that name).
std::string Value(const std::string& xml, const std::string& name)
{
    // The whole start tag is matched, attribute and closing bracket included, so asking for
    // OPFRecurrencePattern does not stop at OPFRecurrencePatternType. The value runs to the next
    // angle bracket, so this suits elements that hold text and no children. "(absent)" keeps a
    // missing element apart from an empty one.
    const std::string open = "<" + name + " xml:space=\"preserve\">";
    const size_t at = xml.find(open);
    if (at == std::string::npos)
        return "(absent)";
    const size_t from = at + open.size();
    return xml.substr(from, xml.find('<', from) - from);
}

std::shared_ptr<AppointmentRecurrencePatternStruct> ReadBack(const std::string& xml, const char* zone)
{
    // The result of the parse is not looked at here; the reader gets the document even when the
    // text was empty, and one test expects null for that.
    pugi::xml_document document;
    document.load_string(xml.c_str());
    auto icuZone = VelmoorTest::Zone(zone);
    return XMLToAppointmentRecurrencePatternStruct(document, 540, 600, icuZone.get());
}

}  // namespace

TEST(OPFRecurrenceWriter, WritesTheWholeTextAlikeInBothLayoutsAndEncodings)
{
    // The day mask counts from Sunday at bit 0: 0x2A has bits 1, 3 and 5 set, which are Monday,
    // Wednesday and Friday in the expected text. Property 2 is the interval, 4 the count, 15 the
    // start and 16 the end date.
    Record weekly{0x200B, {{2, 1}, {3, 0x2022}, {4, 10}, {7, 0x2A}, {15, WallMinutes(2021, 3, 10)},
                           {16, WallMinutes(2021, 4, 9)}}};
    const std::string expected =
        "<OPFCalendarEventCopyRecurrence xml:space=\"preserve\">\n"
        "\t<OPFRecurrenceCopyEndDate xml:space=\"preserve\">2021-04-09T00:00:00</OPFRecurrenceCopyEndDate>\n"
        "\t<OPFRecurrenceCopyStartDate xml:space=\"preserve\">2021-03-10T00:00:00</OPFRecurrenceCopyStartDate>\n"
        "\t<OPFRecurrenceGetOccurenceCount xml:space=\"preserve\">10</OPFRecurrenceGetOccurenceCount>\n"
        "\t<OPFRecurrenceHasEndDate xml:space=\"preserve\">1</OPFRecurrenceHasEndDate>\n"
        "\t<OPFRecurrenceIsNoEnd xml:space=\"preserve\">0</OPFRecurrenceIsNoEnd>\n"
        "\t<OPFRecurrenceIsNumbered xml:space=\"preserve\">1</OPFRecurrenceIsNumbered>\n"
        "\t<OPFRecurrencePattern xml:space=\"preserve\">\n"
        "\t\t<OPFRecurrencePatternDaysOfWeek xml:space=\"preserve\">\n"
        "\t\t\t<allDays xml:space=\"preserve\">0</allDays>\n"
        "\t\t\t<friday xml:space=\"preserve\">1</friday>\n"
        "\t\t\t<monday xml:space=\"preserve\">1</monday>\n"
        "\t\t\t<saturday xml:space=\"preserve\">0</saturday>\n"
        "\t\t\t<sunday xml:space=\"preserve\">0</sunday>\n"
        "\t\t\t<thursday xml:space=\"preserve\">0</thursday>\n"
        "\t\t\t<tuesday xml:space=\"preserve\">0</tuesday>\n"
        "\t\t\t<wednesday xml:space=\"preserve\">1</wednesday>\n"
        "\t\t\t<weekdays xml:space=\"preserve\">0</weekdays>\n"
        "\t\t\t<weekenddays xml:space=\"preserve\">0</weekenddays>\n"
        "\t\t</OPFRecurrencePatternDaysOfWeek>\n"
        "\t\t<OPFRecurrencePatternInterval xml:space=\"preserve\">1</OPFRecurrencePatternInterval>\n"
        "\t\t<OPFRecurrencePatternType xml:space=\"preserve\">OPFRecurrencePatternWeekly</OPFRecurrencePatternType>\n"
        "\t</OPFRecurrencePattern>\n"
        "</OPFCalendarEventCopyRecurrence>\n";
    // One expected text for four runs: both layouts, each through the UTF-16 and the UTF-8 writer.
    EXPECT_EQ(Xml(weekly, 1), expected);
    EXPECT_EQ(Xml(weekly, 0), expected);
    EXPECT_EQ(Utf8Xml(weekly, 1), expected);
    EXPECT_EQ(Utf8Xml(weekly, 0), expected);
}

// A value shorter than its type fills the low bytes, an empty one reads as 0 and a longer one
// gives its first bytes, in both encodings; the longest also takes the stream path.
TEST(OPFRecurrenceWriter, ReadsValuesOfEveryLengthAsTheirStreamsGiveThem)
{
    struct Case {
        const char* what;
        olkbuild::Bytes little;  // file order of the 2015 layout; the 2011 layout's is reversed
        const char* interval;
    };
    // In little-endian order 05 01 is 0x0105, or 261, and 09 01 00 00 is 0x0109, or 265. The FF
    // bytes behind the fourth byte would change the number if they were read.
    const Case cases[] = {
        {"two bytes", {0x05, 0x01}, "261"},
        {"empty", {}, "0"},
        {"eight bytes", {0x07, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "7"},
        {"twelve bytes", {0x09, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "265"},
    };
    for (const Case& c : cases)
        for (const int v : {0, 1}) {
            olkbuild::Bytes value = c.little;
            if (v == 0) {
                // Only the first four bytes are read: they are the ones in the other order.
                const size_t n = std::min<size_t>(value.size(), 4);
                // The two-byte value becomes 01 05, and the twelve-byte one starts 00 00 01 09
                // with its FF bytes left where they are. An empty value has nothing to reverse.
                std::reverse(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
            }
            olkbuild::Table table;
            // A weekly series writes its interval as stored, so the element shows the number that
            // was read; a daily one would be divided by 1440 first.
            table.entries.push_back({olkbuild::Id(v, 0x02000001, 0x0201), olkbuild::U16(v, 0x200B)});
            table.entries.push_back({olkbuild::Id(v, 0x03000002, 0x0302), value});
            const olkintp::OLKRecurrenceRule rule(OLKTest::Wrap(olkbuild::BuildTable(v, table), v), 0, "");
            const OLKTest::LogCapture silence(DraveneCommon::LogError + 1);
            const std::u16string wide = v == 1 ? rule.ToOPFXML<1>(0) : rule.ToOPFXML<0>(0);
            const std::string xml(wide.begin(), wide.end());
            EXPECT_EQ(Value(xml, "OPFRecurrencePatternInterval"), c.interval) << c.what << ", layout " << v;
        }
}

TEST(OPFRecurrenceWriter, EndKindsReadBackAsTheSameEnd)
{
    const uint32_t start = WallMinutes(2021, 3, 10);
    const uint32_t end = WallMinutes(2021, 6, 30);
    struct Case {
        const char* what;
        std::optional<uint32_t> endType;
        const char* hasEnd;
        const char* noEnd;
        const char* numbered;
        const char* endText;
        int32_t readEndType;
        uint32_t readEndDate;
    };
    // The first two cases still store an end date of 30 June 2021, yet the text must show the
    // fixed 2001-01-01: without an end the stored date is ignored. A missing end type is treated
    // like the one for no end.
    const Case cases[] = {
        {"never", 0x2023, "0", "1", "0", "2001-01-01T00:00:00", kEndTypeNever, kNeverEndingEndDate},
        {"no end type", std::nullopt, "0", "1", "0", "2001-01-01T00:00:00", kEndTypeNever, kNeverEndingEndDate},
        {"after a count", 0x2022, "1", "0", "1", "2021-06-30T00:00:00", kEndTypeAfterCount, end},
        // An end by date is not numbered: it must not read as "after 0 occurrences".
        {"by date", 0x2021, "1", "0", "0", "2021-06-30T00:00:00", kEndTypeAfterDate, end},
    };
    for (const Case& c : cases) {
        Record record{0x200A, {{2, 1440}, {15, start}, {16, end}}};
        // For the case without an end type, property 3 stays out of the table instead of being
        // stored as 0.
        if (c.endType)
            record.values[3] = *c.endType;
        const std::string xml = Xml(record, 1);
        // The layouts are compared once as whole texts, so the checks below need to look at just
        // one of them.
        EXPECT_EQ(xml, Xml(record, 0)) << c.what;
        EXPECT_EQ(Value(xml, "OPFRecurrenceHasEndDate"), c.hasEnd) << c.what;
        EXPECT_EQ(Value(xml, "OPFRecurrenceIsNoEnd"), c.noEnd) << c.what;
        EXPECT_EQ(Value(xml, "OPFRecurrenceIsNumbered"), c.numbered) << c.what;
        EXPECT_EQ(Value(xml, "OPFRecurrenceCopyEndDate"), c.endText) << c.what;
        auto back = ReadBack(xml, "UTC");
        ASSERT_TRUE(back) << c.what;
        // The read-back repeats the check on the meaning: the three flags in the text must lead
        // the reader to the same kind of end, with its special date for a series that does not
        // end.
        EXPECT_EQ(back->RecurrencePattern->EndType, c.readEndType) << c.what;
        EXPECT_EQ(back->RecurrencePattern->EndDate, c.readEndDate) << c.what;
        EXPECT_EQ(back->RecurrencePattern->StartDate, start) << c.what;
    }
}

TEST(OPFRecurrenceWriter, PatternLines)
{
    struct Case {
        Record record;
        std::map<std::string, std::string> expected;
    };
    // Daily intervals are stored in minutes and yearly ones in months: 2880 / 1440 gives 2, 1000 /
    // 1440 is cut to 0, and 24 / 12 gives 2. Weekly and monthly ones are taken as they are. In the
    // day mask 0x3E is Monday to Friday and 0x41 the weekend; the group elements are 1 when their
    // days are set. For a yearly series property 6 counts minutes from 1 January of a common year:
    // 84960 is 59 days, so March, and 480960 is 334 days, so December.
    const Case cases[] = {
        {{0x200A, {{2, 2880}}}, {{"OPFRecurrencePatternInterval", "2"}, {"OPFRecurrencePatternType", "OPFRecurrencePatternDaily"}}},
        {{0x200A, {{2, 1000}}}, {{"OPFRecurrencePatternInterval", "0"}}},
        {{0x200B, {{2, 1}, {7, 0x3E}}}, {{"weekdays", "1"}, {"weekenddays", "0"}, {"allDays", "0"}, {"sunday", "0"}}},
        {{0x200B, {{2, 1}, {7, 0x41}}}, {{"weekdays", "0"}, {"weekenddays", "1"}, {"saturday", "1"}, {"sunday", "1"}}},
        {{0x200B, {{2, 1}, {7, 0x7F}}}, {{"weekdays", "1"}, {"weekenddays", "1"}, {"allDays", "1"}, {"thursday", "1"}}},
        {{0x200B, {{2, 3}}}, {{"OPFRecurrencePatternInterval", "3"}, {"allDays", "0"}, {"monday", "0"}}},
        {{0x200C, {{1, 2}, {2, 3}, {8, 15}}},
         {{"OPFRecurrencePatternDayOfMonth", "15"}, {"OPFRecurrencePatternInterval", "3"},
          {"OPFRecurrencePatternType", "OPFRecurrencePatternAbsoluteMonthly"}, {"OPFRecurrencePatternWeek", "(absent)"}}},
        {{0x200C, {{1, 3}, {2, 1}, {9, 0x04}, {10, 5}}},
         {{"tuesday", "1"}, {"OPFRecurrencePatternType", "OPFRecurrencePatternRelativeMonthly"},
          {"OPFRecurrencePatternWeek", "5"}, {"OPFRecurrencePatternDayOfMonth", "(absent)"}}},
        {{0x200C, {{1, 7}, {2, 1}}}, {{"OPFRecurrencePatternType", "(absent)"}, {"OPFRecurrencePatternInterval", "1"}}},
        {{0x200D, {{1, 2}, {2, 24}, {6, 84960}, {8, 1}}},
         {{"OPFRecurrencePatternInterval", "2"}, {"OPFRecurrencePatternMonth", "3"},
          {"OPFRecurrencePatternType", "OPFRecurrencePatternAbsoluteYearly"}}},
        {{0x200D, {{1, 3}, {2, 12}, {6, 0}}}, {{"OPFRecurrencePatternMonth", "1"}, {"OPFRecurrencePatternType", "OPFRecurrencePatternRelativeYearly"}}},
        {{0x200D, {{1, 2}, {2, 12}, {6, 480960}}}, {{"OPFRecurrencePatternMonth", "12"}}},
    };
    for (const Case& c : cases) {
        // For monthly and yearly records property 1 selects the kind, 2 for a fixed day of the
        // month and 3 for a weekday in a given week. With the unlisted 7 the type element is left
        // out, but the interval is still written.
        const std::string xml = Xml(c.record, 1);
        EXPECT_EQ(xml, Xml(c.record, 0));
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(Value(xml, name), value) << name << " in\n" << xml;
        // Every text the writer makes is well-formed.
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
    }
}

TEST(OPFRecurrenceWriter, UnknownFrequencyGivesNoTextAndALogLine)
{
    // Both calls below pass quiet as false, so that this capture receives their lines.
    OLKTest::LogCapture log(DraveneCommon::LogError);
    EXPECT_EQ(Xml({0x2010, {{2, 1}}}, 1, "", false), "");
    // The second call stores no frequency at all and uses layout 0, which is why the log names the
    // 16-bit key 0x0201.
    EXPECT_EQ(Xml({std::nullopt, {{2, 1}}}, 0, "", false), "");
    EXPECT_EQ(log.Count("Unknown main event type encountered [2010]"), 1u);
    EXPECT_EQ(log.Count("SAFE_PROP_GET failed, returning default value for key 0x0201"), 1u);
    // The reader turns the empty text into null and not into a default pattern.
    EXPECT_EQ(ReadBack("", "UTC"), nullptr);
}

// Wall-clock dates of a zone are written as the instants they are (the offset in force then, summer
// included) and read back to the same day, month and year whatever zone the process runs in.
TEST(OPFRecurrenceWriter, RoundTripKeepsDayAndMonthInEveryProcessZone)
{
    struct Case {
        const char* zone;
        Record record;
        const char* startText;
        uint16_t frequency;
    };
    // The zones and dates are chosen around offsets: New York is five hours behind UTC on 1
    // January 2025 and four hours behind on 15 July 1965. Property 6 of the 1965 case is 181 days,
    // the sum of January to June in a common year.
    const Case cases[] = {
        // Local midnight of a summer day in Berlin is 22:00 UTC the day before.
        {"Europe/Berlin",
         {0x200A, {{2, 1440}, {3, 0x2021}, {15, WallMinutes(2021, 6, 10)}, {16, WallMinutes(2021, 6, 20)}}},
         "2021-06-09T22:00:00", kRecurFrequencyDaily},
        // Raw offset +1 in winter.
        {"Europe/Berlin", {0x200A, {{2, 1440}, {3, 0x2023}, {15, WallMinutes(2021, 3, 10)}}}, "2021-03-09T23:00:00",
         kRecurFrequencyDaily},
        // A yearly series on 1 January in New York stays in January.
        {"America/New_York",
         {0x200D, {{1, 2}, {2, 12}, {3, 0x2022}, {4, 5}, {6, 0}, {8, 1}, {15, WallMinutes(2025, 1, 1)},
                   {16, WallMinutes(2029, 1, 1)}}},
         "2025-01-01T05:00:00", kRecurFrequencyYearly},
        // A birthday series from before 1970 (first date-time: 1 July of a common year), and a date
        // after the year 3000.
        {"America/New_York", {0x200D, {{1, 2}, {2, 12}, {3, 0x2023}, {6, 181 * 1440}, {8, 15}, {15, WallMinutes(1965, 7, 15)}}},
         "1965-07-15T04:00:00", kRecurFrequencyYearly},
        {"", {0x200B, {{2, 1}, {3, 0x2023}, {7, 0x08}, {15, WallMinutes(3001, 3, 7)}}}, "3001-03-07T00:00:00",
         kRecurFrequencyWeekly},
    };
    // The same cases run under three process zones, so a conversion that used the process zone
    // instead of the series' own would move a date in at least one of them.
    for (const char* processZone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        ASSERT_TRUE(DVPlatform::SetProcessTimeZone(processZone));
        for (const Case& c : cases) {
            const std::string xml = Xml(c.record, 1, c.zone);
            EXPECT_EQ(Value(xml, "OPFRecurrenceCopyStartDate"), c.startText) << c.zone << ", process " << processZone;
            // An empty zone was written without a shift, so it has to be read back as UTC.
            auto back = ReadBack(xml, *c.zone ? c.zone : "UTC");
            ASSERT_TRUE(back);
            const RecurrencePatternStruct& p = *back->RecurrencePattern;
            EXPECT_EQ(p.RecurFrequency, c.frequency);
            // The start must return to the wall-clock minutes put into the record, although the
            // text in between holds the UTC instant.
            EXPECT_EQ(p.StartDate, c.record.values.at(15)) << c.startText << ", process " << processZone;
            // The records of type 0x2023 hold no property 16, and at() would throw for it.
            if (c.record.values.at(3) != 0x2023)
                EXPECT_EQ(p.EndDate, c.record.values.at(16)) << c.startText << ", process " << processZone;
            if (c.frequency == kRecurFrequencyYearly)  // the month of the start, from January 1601
                EXPECT_EQ(p.FirstDateTime, c.record.values.at(6)) << c.startText;

            // Structure → blob → structure.
            std::vector<uint8_t> blob;
            // The size of the blob goes with its pointer into the reader. Comparing whole
            // structures shows that no field they compare is lost or changed on the way through
            // the binary form.
            AppointmentRecurrencePatternStructToBin(*back, blob);
            auto again = BinToAppointmentRecurrencePatternStruct(blob.size(), blob.data());
            ASSERT_TRUE(again);
            EXPECT_FALSE(again->Damaged);
            EXPECT_EQ(*again, *back);
        }
    }
    // The zone belongs to the whole process, so it is set to UTC again for the tests that follow.
    DVPlatform::SetProcessTimeZone("UTC");
}
