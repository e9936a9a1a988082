// Calendar items: enumerations, getters over hand-written items, attendees and occurrences, and
// the iCalendar form of date-times (read back by libical, instants checked with Python).
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <functional>
#include <string>
#include <vector>

#include "ews/Calendar.h"
#include "ews/Exceptions.h"
#include "tests/ews/ItemFixtures.h"
#include "tests/support/ChildProcess.h"

namespace {

// The parsed tree is a temporary that is gone when this returns, so the item has to hold its own
// copy of the element.
ews::calendar_item CalendarItem(const std::string& fixture)
{
    return ews::calendar_item(EwsItemFixtures::Parse(EwsItemFixtures::Text(fixture)).Root());
}


std::string Attendees(const ews::calendar_item& item, const char* list)
{
    std::string out;
    for (const ews::attendee& a : item.get_attendees(list)) {
        out += a.get_mailbox().value() + "/" + a.get_mailbox().name() + "/" +
               std::to_string(static_cast<int>(a.get_response_type())) + "/" + a.get_last_response_time().to_string() +
               "/" + a.get_proposed_start().to_string() + "/" + a.get_proposed_end().to_string() + ";";
    }
    return out;
}

// Writes each occurrence as id/change key/start/end/original start and a semicolon. A deleted
// occurrence has only a start, which gives "//2024-03-18T09:00:00Z//;".
std::string Occurrences(const std::vector<ews::occurrence_info>& list)
{
    std::string out;
    for (const ews::occurrence_info& o : list) {
        out += o.get_item_id().id() + "/" + o.get_item_id().change_key() + "/" + o.get_start().to_string() + "/" +
               o.get_end().to_string() + "/" + o.get_original_start().to_string() + ";";
    }
    return out;
}

}  // namespace

// Runs each getter over a full item, an empty one and items with wrong texts or children, and
// compares the result as a string.
TEST(CalendarItem, GetterTable)
{
    using Read = std::function<std::string(const ews::calendar_item&)>;
    // These lambdas bring getters of different types to one string form, so a single table can
    // hold them all. Enumerations are written as their numbers, which ties the rows to the order
    // of the enumerators.
    const Read type = [](const ews::calendar_item& i) { return std::to_string(static_cast<int>(i.get_calendar_item_type())); };
    const Read freeBusy = [](const ews::calendar_item& i) {
        return std::to_string(static_cast<int>(i.get_legacy_free_busy_status()));
    };
    const Read importance = [](const ews::calendar_item& i) { return std::to_string(static_cast<int>(i.get_importance())); };
    const Read startZone = [](const ews::calendar_item& i) { return i.get_start_time_zone_id(); };
    const Read endZone = [](const ews::calendar_item& i) { return i.get_end_time_zone_id(); };
    // The three attendee lists share one getter and differ only in the element name passed to it.
    const Read required = [](const ews::calendar_item& i) { return Attendees(i, "RequiredAttendees"); };
    const Read optional = [](const ews::calendar_item& i) { return Attendees(i, "OptionalAttendees"); };
    const Read resources = [](const ews::calendar_item& i) { return Attendees(i, "Resources"); };
    const Read modified = [](const ews::calendar_item& i) { return Occurrences(i.get_modified_occurrences()); };
    const Read deleted = [](const ews::calendar_item& i) { return Occurrences(i.get_deleted_occurrences()); };
    // fixture names the item text, and what appears only in the trace. The rows for calendar_empty
    // fix the defaults for absent elements: type 0, free/busy 2, importance 1, and empty strings
    // or lists. Texts are matched exactly, so "recurringmaster" in lower case is an error and
    // doesn't fall back to the default.
    const struct {
        const char* fixture;
        const char* what;
        Read read;
        std::string expected;
    } rows[] = {
        {"calendar_full", "type", type, "3"},
        {"calendar_full", "free/busy", freeBusy, "3"},
        {"calendar_full", "importance", importance, "0"},
        {"calendar_full", "start zone", startZone, "W. Europe Standard Time"},
        {"calendar_full", "end zone", endZone, "Tokyo Standard Time"},
        {"calendar_full", "required", required,
         "bob@example.com/Bob/3/2024-03-01T10:00:00Z//;carol@example.com//2//2024-03-04T10:00:00Z/2024-03-04T10:30:00Z;"},
        {"calendar_full", "optional", optional, "dan@example.com//0///;"},
        {"calendar_full", "resources", resources, ""},
        {"calendar_full", "modified", modified,
         "AAMkOcc1/DwAAAC/2024-03-11T10:00:00Z/2024-03-11T10:30:00Z/2024-03-11T09:00:00Z;"},
        {"calendar_full", "deleted", deleted, "//2024-03-18T09:00:00Z//;//2024-03-25T09:00:00Z//;"},
        {"calendar_empty", "type", type, "0"},
        {"calendar_empty", "free/busy", freeBusy, "2"},
        {"calendar_empty", "importance", importance, "1"},
        {"calendar_empty", "start zone", startZone, ""},
        {"calendar_empty", "required", required, ""},
        {"calendar_empty", "deleted", deleted, ""},
        {"calendar_bad_texts", "type", type, "exception: Unexpected <CalendarItemType>: recurringmaster"},
        {"calendar_bad_texts", "free/busy", freeBusy, "exception: Unexpected <LegacyFreeBusyStatus>: Away"},
        {"calendar_bad_texts", "importance", importance, "exception: Bad str for enum importance: Urgent"},
        {"calendar_bad_texts", "required", required, "exception: Bad str for enum response_type: Maybe"},
        {"calendar_bad_texts", "deleted", deleted, ""},
        {"calendar_bad_texts", "start zone (element without Id)", startZone, ""},
        {"calendar_odd_children", "required", required, "exception: Unexpected child element in <Attendee>: Delegate"},
        {"calendar_odd_children", "modified", modified, "assertion_error: Missing attribute ChangeKey in <ItemId>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " / " + row.what);
        // Built outside Outcome, so a fixture that can't be read fails the test and is not
        // mistaken for a getter's error.
        const ews::calendar_item item = CalendarItem(row.fixture);
        // Outcome returns the string read or, when the call throws, the kind of exception and its
        // text, as in "exception: Bad str for enum importance: Urgent".
        EXPECT_EQ(EwsItemFixtures::Outcome([&] { return row.read(item); }), row.expected);
    }
    // Only the StartTimeZone element: its Id.
    const EwsItemFixtures::Parsed onlyElement = EwsItemFixtures::Parse(
        R"(<t:CalendarItem xmlns:t="http://schemas.microsoft.com/exchange/services/2006/types"><t:StartTimeZone Id="Pacific Standard Time"/></t:CalendarItem>)");
    // The item holds nothing else, so the value can only come from the Id attribute of that
    // element.
    EXPECT_EQ(ews::calendar_item(onlyElement.Root()).get_start_time_zone_id(), "Pacific Standard Time");
}

// The position of a name in its array is the number its enumerator must have. Inserting or
// reordering enumerators therefore breaks this test, and with it the numbers expected in other
// tables.
TEST(CalendarItem, EnumerationTables)
{
    // The seven weekdays take 0 to 6; the three group names Day, Weekday and WeekendDay follow as
    // 7 to 9.
    const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Day", "Weekday", "WeekendDay"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ews::internal::enum_to_string(static_cast<ews::day_of_week>(i)), days[i]);
        EXPECT_EQ(static_cast<int>(ews::internal::string_to_day_of_week(days[i])), i);
    }
    const char* const indexes[] = {"First", "Second", "Third", "Fourth", "Last"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ews::internal::enum_to_string(static_cast<ews::day_of_week_index>(i)), indexes[i]);
        EXPECT_EQ(static_cast<int>(ews::internal::string_to_day_of_week_index(indexes[i])), i);
    }
    // Months count from zero, January 0 to December 11, which makes 12 the first bad value in the
    // error table below.
    const char* const months[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ews::internal::enum_to_string(static_cast<ews::month>(i)), months[i]);
        EXPECT_EQ(static_cast<int>(ews::internal::string_to_month(months[i])), i);
    }
    // Checked in one direction only, from number to name.
    const char* const statuses[] = {"Free", "Tentative", "Busy", "OOF", "NoData", "WorkingElsewhere"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ews::internal::enum_to_string(static_cast<ews::free_busy_status>(i)), statuses[i]);

    // The calls are wrapped in lambdas so that they run, and throw, inside Outcome. The rows that
    // parse a name turn the result into a string only to fit the common signature. Numbers are
    // tried just outside the range, and names with a wrong case, empty or shortened: "monday" and
    // "Sept" are both refused.
    const struct {
        std::function<std::string()> call;
        const char* expected;
    } errors[] = {
        {[] { return ews::internal::enum_to_string(static_cast<ews::month>(12)); }, "Bad enum value for month: 12"},
        {[] { return ews::internal::enum_to_string(static_cast<ews::day_of_week>(-1)); }, "Bad enum value for day_of_week: -1"},
        {[] { return ews::internal::enum_to_string(static_cast<ews::day_of_week_index>(5)); }, "Bad enum value for day_of_week_index: 5"},
        {[] { return ews::internal::enum_to_string(static_cast<ews::free_busy_status>(6)); }, "Bad enum value for free_busy_status: 6"},
        {[] { return std::to_string(static_cast<int>(ews::internal::string_to_day_of_week("monday"))); }, "Bad str for enum day_of_week: monday"},
        {[] { return std::to_string(static_cast<int>(ews::internal::string_to_day_of_week_index(""))); }, "Bad str for enum day_of_week_index: "},
        {[] { return std::to_string(static_cast<int>(ews::internal::string_to_month("Sept"))); }, "Bad str for enum month: Sept"},
    };
    // The prefix also fixes the kind: an assertion_error would be reported under its own name and
    // fail the comparison.
    for (const auto& error : errors)
        EXPECT_EQ(EwsItemFixtures::Outcome(error.call), std::string("exception: ") + error.expected);
}

// Attendees and occurrences are plain records that keep all their values when copied or moved.
TEST(CalendarItem, RecordsCopyAndMove)
{
    // The two proposed times are not given, and have to read as not set further down.
    const ews::attendee a(ews::mailbox("x@y"), ews::response_type::decline, "2024-01-01T00:00:00Z");
    // A separate copy that is not const, because std::move on the const a would copy and not move.
    ews::attendee moved = a;
    const ews::attendee b = std::move(moved);
    EXPECT_EQ(b.get_mailbox().value(), "x@y");
    EXPECT_EQ(b.get_response_type(), ews::response_type::decline);
    EXPECT_EQ(b.get_last_response_time().to_string(), "2024-01-01T00:00:00Z");
    EXPECT_FALSE(b.get_proposed_start().is_set());
    // The times are arbitrary letters: a date_time keeps its text as given, and nothing here
    // parses it.
    const ews::occurrence_info o(ews::item_id("i", "c"), "s", "e", "o");
    const ews::occurrence_info copy = o;
    EXPECT_EQ(copy.get_original_start().to_string(), "o");
}

namespace {

// One date-time text and what its conversion must give; both tests below walk the same table.
struct IcalRow {
    const char* input;
    const char* expected;  // the result, or the exception's text
};

// An offset is taken off the local time and the fraction is dropped: 09:05:07.75+05:30 becomes
// 03:35:07Z, and 23:30 at -00:45 on 31 December becomes 00:15 on 1 January. A date with Z or an
// offset loses it, and its day doesn't shift. A time without a zone passes as a floating time when
// T separates it, but not with a space, and a bare date without a zone is refused. The separator
// may be a small t, but the zone letter must be a capital Z.
const IcalRow kIcalRows[] = {
    {"2024-03-04T09:05:07Z", "20240304T090507Z"},
    {"2024-03-04T09:05:07", "20240304T090507"},
    {"2024-03-04T09:05:07.999Z", "20240304T090507Z"},
    {"2024-03-04t09:05:07Z", "20240304T090507Z"},
    {"2024-03-04 09:05:07Z", "20240304T090507Z"},
    // A numeric offset is converted, fraction and all.
    {"2024-03-04T09:05:07.75+05:30", "20240304T033507Z"},
    {"2024-03-04T10:00:00+05:00", "20240304T050000Z"},
    {"2024-03-04T22:00:00-05:00", "20240305T030000Z"},
    {"2024-01-01T01:00:00+05:00", "20231231T200000Z"},
    {"2024-03-01T00:30:00+01:00", "20240229T233000Z"},
    {"2024-12-31T23:30:00-00:45", "20250101T001500Z"},
    {"2024-03-04Z", "20240304"},
    {"2024-03-04+05:00", "20240304"},
    {"2024-03-04-05:00", "20240304"},
    {"2024-03-04", "to_epoch: could not parse string: 2024-03-04"},
    {"2024-03-04T09:05:07z", "to_epoch: unexpected character at match 7: 2024-03-04T09:05:07z"},
    {"2024-03-04 09:05:07", "to_epoch: could not parse string: 2024-03-04 09:05:07"},
    {"   ", "ews::to_ical_date_time_string: sscanf failed:    "},
    {"", "to_ical_date_time called on empty date_time"},
    // The fixed grammar: no "inf", no hexadecimal fractions, no int overflow, no impossible offsets.
    {"2024-03-04T09:05:infZ", "to_epoch: could not parse string: 2024-03-04T09:05:infZ"},
    {"2024-03-04T09:05:0x1p3Z", "to_epoch: could not parse string: 2024-03-04T09:05:0x1p3Z"},
    {"99999999999-01-01T00:00:00Z", "to_epoch: could not parse string: 99999999999-01-01T00:00:00Z"},
    {"2024-03-04T09:05:1e999Z", "to_epoch: could not parse string: 2024-03-04T09:05:1e999Z"},
    {"2024-13-01T00:00:00+01:00", "to_epoch: could not parse string: 2024-13-01T00:00:00+01:00"},
    {"2024-03-04T09:05:07+05", "to_epoch: could not parse string: 2024-03-04T09:05:07+05"},
    {"2024-03-04T09:05:07x05:00", "to_epoch: unexpected character at match 7: 2024-03-04T09:05:07x05:00"},
};

// Puts the exception's text in place of the result, so one string comparison serves both kinds of
// row.
std::string Ical(const std::string& input)
{
    try {
        return ews::to_ical_date_time_string(ews::date_time(input));
    } catch (const ews::exception& error) {
        return error.what();
    }
}

}  // namespace

TEST(IcalDateTime, Table)
{
    for (const IcalRow& row : kIcalRows)
        EXPECT_EQ(Ical(row.input), row.expected) << row.input;
}

// Checks the converter against two independent readers: libical must accept each output and write
// it back unchanged, and Python must get the same instant from the original input.
TEST(IcalDateTime, LibicalReadsTheOutputsAndPythonAgreesOnTheInstants)
{
    std::vector<std::string> zoned;  // inputs naming an instant, for Python
    for (const IcalRow& row : kIcalRows) {
        const std::string out = Ical(row.input);
        // True when the output doesn't start with "20". The dates in the table do and the error
        // texts don't, so this skips the rows that fail by design.
        if (out.rfind("20", 0) != 0)
            continue;
        SCOPED_TRACE(row.input);
        const icaltimetype time = icaltime_from_string(out.c_str());
        ASSERT_FALSE(icaltime_is_null_time(time));
        ASSERT_TRUE(icaltime_is_valid_time(time));
        // Copied into a string to compare the text and not the pointer; libical keeps the buffer
        // and reuses it later.
        EXPECT_EQ(std::string(icaltime_as_ical_string(time)), out);
        // A date alone is the eight digits of 20240304. A trailing Z marks UTC, and a floating
        // time is neither a date nor UTC.
        EXPECT_EQ(icaltime_is_date(time) != 0, out.size() == 8);
        EXPECT_EQ(icaltime_is_utc(time) != 0, out.back() == 'Z');
        // Without the Z there is no fixed instant, so there would be nothing for Python to agree
        // on.
        if (out.back() == 'Z')
            zoned.push_back(row.input);
    }
    // Keeps the comparison below from passing just because the table gave it too few inputs.
    ASSERT_GE(zoned.size(), 8u);
    // Python's reading of each input as an instant, in seconds since the epoch.
    std::vector<std::string> argv = {
        "/usr/bin/python3", "-c",
        "import sys, datetime\n"
        "for text in sys.argv[1:]:\n"
        "    text = text.replace('t', 'T').replace(' ', 'T')\n"
        "    print(int(datetime.datetime.fromisoformat(text).timestamp()))\n"};
    // The inputs follow the script as arguments, where it reads them from sys.argv[1:]. Its int()
    // cuts the fraction of a second, just as the converter does.
    argv.insert(argv.end(), zoned.begin(), zoned.end());
    VelmoorTest::ChildProcess python(argv);
    ASSERT_TRUE(python.Started());
    // The script prints one line per argument in the same order, so the lines are matched with the
    // inputs by position. If it stops at an input, the read for that input fails and names it.
    for (const std::string& input : zoned) {
        std::string line;
        ASSERT_TRUE(python.ReadLine(line)) << input;
        const icaltimetype ours = icaltime_from_string(Ical(input).c_str());
        // Both sides are seconds since the epoch in decimal. For 2024-03-04T10:00:00+05:00 the
        // converter gives 05:00:00Z, which is 1709528400.
        EXPECT_EQ(std::to_string(icaltime_as_timet_with_zone(ours, icaltimezone_get_utc_timezone())), line) << input;
    }
}
