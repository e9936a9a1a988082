// The archive generator's recurring events (every OPF pattern kind and end kind, zones both sides
// of UTC across their daylight-saving changes, an all-day series, one without a zone) converted to
// iCalendar in child processes of three different process zones (TZ): each child writes the same
// text, and libical and python3-dateutil expand each event's rule to the occurrences the oracle
// lists for the pattern the series holds.
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converters/olm/OLMConvertersRegistration.h"
#include "core/text/StringConversions.h"
#include "sources/olm/OLMAppointment.h"
#include "sources/olm/OLMConversionHooks.h"
#include "tests/converters/recurrence/DateutilExpansion.h"
#include "tests/converters/recurrence/RecurrenceExpansion.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Goes out as the last number of each oracle line and as the last argument of the libical
// expansion, so both cut a series without an end at the same length and the lists can be compared
// whole.
constexpr int kLimit = 60;
// These two variables turn a run of this binary into a child: the first names the file to write
// and by its presence selects the child branch, the second names the XML to convert. The parent
// sets both together.
constexpr const char* kChildOutput = "VELMOOR_OLM_SERIES_OUT";
constexpr const char* kChildInput = "VELMOOR_OLM_SERIES_IN";

// Binary mode keeps the NUL separators and line ends as written. A file that cannot be opened
// reads as an empty string, which the parent notices by the missing header line.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Owns the parsed XML that the event nodes point into. A pugixml node is only a handle, so nodes
// from Events() are usable just as long as the document lives; the document is shared because each
// OLMAppointment is given it along with its node.
struct SeriesList {
    std::shared_ptr<pugi::xml_document> document = std::make_shared<pugi::xml_document>();
    std::string text;

    explicit SeriesList(const std::filesystem::path& path) : text(ReadAll(path))
    {
        LoadOLMDocument(*document, text.data(), text.size());
    }
    std::vector<pugi::xml_node> Events() const
    {
        // Nodes come in document order. The child writes its records in this order and the parent
        // pairs them with its own list by index, so the order must be the same on both sides. A
        // document without an appointments element gives an empty list.
        std::vector<pugi::xml_node> events;
        for (pugi::xml_node n = document->child("appointments").child("appointment"); n;
             n = n.next_sibling("appointment"))
            events.push_back(n);
        return events;
    }
};

// What the child writes: the zone it runs in, as ICU and the C runtime see it, then each event's
// text after a NUL.
std::string ConvertInThisProcess(const std::filesystem::path& input)
{
    RegisterOLMConverters();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string zoneId;
    id.toUTF8String(zoneId);
    // A July instant, because the offset then shows daylight-saving time too: Los Angeles gives
    // -25200 seconds, not the -28800 of winter. ICU and the C runtime find their zone separately,
    // so the header carries the answer of each.
    const std::time_t july = 1625140800;  // 2021-07-01T12:00:00Z
    std::tm local {};
    ::localtime_r(&july, &local);
    std::string out = zoneId + " " + std::to_string(local.tm_gmtoff) + "\n";
    SeriesList list(input);
    for (const pugi::xml_node& node : list.Events()) {
        OLMAppointment appointment(node, list.document);
        std::ostringstream text;
        const int answer = GetOLMConversionHooks().appointmentToICS(text, appointment, true, 3, nullptr, nullptr);
        // A record is a NUL, the hook's answer, a newline and the calendar text. The text has line
        // breaks of its own, so NUL is what separates records, and a failed conversion reaches the
        // parent as an answer other than 0.
        out += '\0' + std::to_string(answer) + "\n" + text.str();
    }
    return out;
}

// The event's DTSTART as the zone id and wall clock the expansion helpers take.
void StartOf(const std::vector<std::string>& lines, std::string& zone, std::string& wallClock, bool& allDay)
{
    // The first line that starts with DTSTART decides. If there is none, the outputs keep the
    // values they came with, and the caller recognises that by the empty wall clock.
    for (const std::string& line : lines) {
        if (line.rfind("DTSTART", 0) != 0)
            continue;
        const std::string value = line.substr(line.rfind(':') + 1);
        allDay = line.find("VALUE=DATE") != std::string::npos;
        const size_t tzid = line.find("TZID=");
        // In "DTSTART;TZID=Europe/Berlin:20210301T090000" the parameter is found at 8 and the
        // colon at 26, so 26 - 8 - 5 = 13 characters are taken from position 13: "Europe/Berlin".
        // A line without TZID, all-day dates included, is expanded as UTC.
        zone = tzid != std::string::npos ? line.substr(tzid + 5, line.find_first_of(";:", tzid) - tzid - 5) : "UTC";
        // The zone is returned separately, so the UTC mark is dropped: "20210301T090000Z" becomes
        // "20210301T090000".
        wallClock = value.back() == 'Z' ? value.substr(0, value.size() - 1) : value;
        return;
    }
}

}  // namespace

// One body serves as parent and child. The parent starts its own binary again once per zone with a
// filter for this test, then compares the files the children leave and expands the rules itself.
TEST(OLMSeriesExpansionTest, TheSameTextInEveryProcessZoneExpandingToTheOraclesOccurrences)
{
    // Has to come first: a child that went past this point would start children of its own. It
    // makes no checks, its result being the file it writes.
    if (const char* out = std::getenv(kChildOutput)) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the process exits and the parent reads the file.
        std::ofstream(out, std::ios::binary) << ConvertInThisProcess(std::getenv(kChildInput));
        return;
    }
    VelmoorTest::TempDir dir;
    const std::string generator = std::string(VELMOOR_OLM_TEST_DIR) + "/make_olm_fixtures.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + generator + "' items '" + dir.Path().string() + "'").c_str()), 0);
    const std::filesystem::path input = dir / "series.xml";

    // One child per zone, each told its zone only through TZ.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* const zones[] = {"UTC", "America/Los_Angeles", "Asia/Kolkata"};
    // Seconds east of UTC on the July day the child asks about; 19800 is five and a half hours.
    const long offsets[] = {0, -7 * 3600, 19800};
    std::vector<std::string> outputs;
    for (size_t z = 0; z < std::size(zones); ++z) {
        const std::filesystem::path out = dir / ("out-" + std::to_string(z));
        // The child runs its one test whole: the shard this process runs in is not its own.
        const std::string command = std::string("env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE TZ='") +
                                    zones[z] + "' " + kChildOutput + "='" + out.string() + "' " +
                                    kChildInput + "='" + input.string() +
                                    "' '" + self + "' --gtest_filter='OLMSeriesExpansionTest.*' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << zones[z];
        std::string text = ReadAll(out);
        // The header names the zone and so differs between children. It is checked on its own and
        // cut off, leaving only text that has to be identical.
        const size_t header = text.find('\n');
        ASSERT_NE(header, std::string::npos) << zones[z];
        EXPECT_EQ(text.substr(0, header), std::string(zones[z]) + " " + std::to_string(offsets[z]))
            << "the child runs in the zone it was given";
        outputs.push_back(text.substr(header + 1));
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);

    // Each event of the children's text, beside the pattern the series holds.
    std::vector<std::string> texts;
    // Splits at the NULs. For NUL, "A", NUL, "B" the first round has at = 0 and next = 2 and takes
    // 2 - 0 - 1 = 1 character; the second finds no further NUL and takes the rest.
    for (size_t at = 0; (at = outputs[0].find('\0', at)) != std::string::npos; ++at) {
        const size_t next = outputs[0].find('\0', at + 1);
        texts.push_back(outputs[0].substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    }
    SeriesList list(input);
    const auto events = list.Events();
    ASSERT_EQ(texts.size(), events.size());
    // A lower bound, so that a generator writing few or no events cannot let the loops below pass
    // with nothing compared.
    ASSERT_GE(events.size(), 7u);

    std::string oracleInput;
    struct Series {
        std::string name, zone, dtstart, lines;
        bool allDay = false;
    };
    std::vector<Series> series;
    for (size_t i = 0; i < events.size(); ++i) {
        OLMAppointment appointment(events[i], list.document);
        const std::string name = events[i].child_value("OPFCalendarEventCopySummary");
        ASSERT_EQ(texts[i].rfind("0\n", 0), 0u) << name;
        const std::string text = texts[i].substr(2);
        const auto pattern = appointment.GetRecurrencePattern();
        ASSERT_TRUE(pattern && pattern->RecurrencePattern) << name;
        const RecurrencePatternStruct& p = *pattern->RecurrencePattern;
        // Twelve numbers on one line per series, in the order the oracle reads them. They come
        // from the appointment's own pattern and not from the converted text, so an error in the
        // RRULE cannot slip into the expected dates.
        oracleInput += std::to_string(p.StartDate) + " " + std::to_string(p.RecurFrequency) + " " +
                       std::to_string(p.PatternType) + " " + std::to_string(p.Period) + " " +
                       std::to_string(p.PatternTypeSpecific) + " " + std::to_string(p.PatternTypeSpecificN) + " " +
                       std::to_string(p.EndType) + " " + std::to_string(p.OccurrenceCount) + " " +
                       std::to_string(p.EndDate) + " " + std::to_string(pattern->StartTimeOffset) + " " +
                       std::to_string(p.FirstDOW) + " " + std::to_string(kLimit) + "\n";
        Series s;
        s.name = name;
        const auto lines = VelmoorTest::LinesOf(text);
        StartOf(lines, s.zone, s.dtstart, s.allDay);
        ASSERT_FALSE(s.dtstart.empty()) << name << "\n" << text;
        // Every kept line gets a CRLF in front. EXDATE is matched without a colon because
        // parameters may follow the name, as in "EXDATE;TZID=...".
        for (const std::string& line : lines)
            if (line.rfind("RRULE:", 0) == 0 || line.rfind("EXDATE", 0) == 0)
                s.lines += "\r\n" + line;
        EXPECT_NE(s.lines.find("RRULE:"), std::string::npos) << name << "\n" << text;
        series.push_back(s);
    }
    const std::string oracle =
        (std::filesystem::path(VELMOOR_OLM_TEST_DIR).parent_path().parent_path() / "converters" / "recurrence" /
         "occurrence_oracle.py")
            .string();
    const auto expected = VelmoorTest::RunPythonLines(oracle, oracleInput);
    ASSERT_EQ(expected.size(), series.size());
    std::vector<VelmoorTest::DateutilSeries> forDateutil;
    // The oracle's occurrences carry a time even for all-day series. Dateutil is therefore given
    // midnight, "20210301" becoming "20210301T000000", while libical takes the bare date and has
    // the same suffix added to its results below.
    for (const Series& s : series)
        forDateutil.push_back({s.zone, s.allDay ? s.dtstart + "T000000" : s.dtstart, s.lines});
    const auto dateutil = VelmoorTest::ExpandWithDateutil(forDateutil);
    ASSERT_EQ(dateutil.size(), series.size());
    // Both libraries are held against the oracle, not against each other, so a misreading they
    // share still shows. The check for an empty list keeps three empty expansions from counting as
    // agreement.
    for (size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        auto libical = VelmoorTest::ExpandWithLibical(s.zone, s.dtstart, s.lines, {}, kLimit);
        if (s.allDay)
            for (std::string& day : libical)
                day += "T000000";
        EXPECT_FALSE(expected[i].empty()) << s.name;
        EXPECT_EQ(libical, expected[i]) << s.name << s.lines;
        EXPECT_EQ(dateutil[i], expected[i]) << s.name << s.lines;
    }
}
