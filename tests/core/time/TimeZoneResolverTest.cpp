/*
 * Checks that a zone name of any supported kind resolves to the right ICU zone, and that a name of
 * no zone falls back to Etc/UTC with a single log line. The first test takes its names from the
 * Windows zone table, the second from a list of cases, and both capture the log while they
 * resolve. The last test guards an assumption about ICU's own data on which the resolver's
 * handling of names with a slash rests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include "core/time/TimeZoneNameMap.h"
#include "core/time/TimeZoneResolver.h"
#include "core/time/WindowsTimeZones.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextCount.h"

using namespace Utilities;

using VelmoorTest::CountOccurrences;

namespace {

// toUTF8String appends to the string it is given, so the text must start empty.
std::string IdOf(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    std::string text;
    zone.getID(id).toUTF8String(text);
    return text;
}

}  // namespace

TEST(ResolveTimeZone, EveryWindowsIdOfTheTableGivesItsZone)
{
    // Has to exist before the first name is resolved, or the lines counted at the end would be
    // missed.
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    std::set<std::string> ids;
    for (const auto& entry : WindowsTimeZoneTable::Instance().Entries()) {
        // Only the first row of an id is tried; the display names of its later rows are not
        // resolved here.
        if (!ids.insert(entry.first).second)
            continue;
        auto zone = ResolveTimeZone(entry.first);
        ASSERT_NE(zone, nullptr) << entry.first;
        // Mid-Atlantic Standard Time maps to an empty string, so the fallback zone is what must
        // come back for it.
        const std::string expected =
            entry.first == "Mid-Atlantic Standard Time" ? "Etc/UTC" : WindowsToOlsonTimeZoneId(entry.first);
        EXPECT_EQ(IdOf(*zone), expected) << entry.first;
        // The display name reaches the same zone.
        EXPECT_EQ(IdOf(*ResolveTimeZone(entry.second)), IdOf(*zone)) << entry.second;
    }
    EXPECT_EQ(ids.size(), 140u);
    // The one id without rules: one line for it, however often it is asked for and by which name.
    EXPECT_EQ(CountOccurrences(log.Text(), "[Info] Unknown time zone"), 2u) << log.Text();
    EXPECT_EQ(CountOccurrences(log.Text(), "\"Mid-Atlantic Standard Time\""), 1u);
    EXPECT_EQ(CountOccurrences(log.Text(), "\"(GMT-02:00) Mid-Atlantic\""), 1u);
}

TEST(ResolveTimeZone, NamesOfEveryKindAndNamesOfNoZone)
{
    // A reported name has no zone: it gives Etc/UTC and one log line. Etc/Unknown belongs there
    // because ICU uses that id for a zone it does not know. The explicit length 6 covers the two
    // raw bytes and "zone".
    struct Case {
        std::string name, zone;
        bool reported;
    } cases[] = {
        {"(UTC-05:00) Eastern Time (US & Canada)", "America/New_York", false},
        {"(gmt+01:00) amsterdam, berlin, bern, rome, stockholm, vienna", "Europe/Berlin", false},
        {"(UTC-07:00) Yukon", "America/Whitehorse", false},
        {"W. Europe Standard Time", "Europe/Berlin", false},
        {"w.europestandardtime", "Europe/Berlin", false},  // a parameter value stripped of its spaces
        {"Kamchatka Standard Time", "Asia/Kamchatka", false},
        {"Mexico Standard Time", "America/Mexico_City", false},
        {"Europe/Berlin", "Europe/Berlin", false},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires", false},
        // Global registry ids (a leading solidus) as libical, Evolution and others write them.
        {"/softwarestudio.org/Olson_20011030_5/America/New_York", "America/New_York", false},
        {"/freeassociation.sourceforge.net/Tzfile/Europe/London", "Europe/London", false},
        {"/Europe/Stockholm", "Europe/Stockholm", false},
        {"/example.org/No/Such_Zone", "Etc/UTC", true},
        {"/", "Etc/UTC", true},
        {"Customized Time Zone", "Etc/UTC", true},
        {"Etc/Unknown", "Etc/UTC", true},
        {"Atlantis/Capital\r\n2020-01-01 forged line", "Etc/UTC", true},
        {std::string("\xff\x01zone", 6), "Etc/UTC", true},
        {"", "Etc/UTC", true},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the counts below to one name.
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        auto zone = ResolveTimeZone(c.name);
        ASSERT_NE(zone, nullptr) << c.name;
        EXPECT_EQ(IdOf(*zone), c.zone) << c.name;
        // ResolveTimeZoneId gives an empty string where ResolveTimeZone falls back to Etc/UTC.
        // Both calls together may leave only one line in the log.
        EXPECT_EQ(ResolveTimeZoneId(c.name), c.reported ? "" : c.zone) << c.name;
        const std::string text = log.Text();
        EXPECT_EQ(CountOccurrences(text, "[Info] Unknown time zone"), c.reported ? 1u : 0u) << c.name << ": " << text;
        // Counting line feeds catches a name with its own line break, such as the
        // "Atlantis/Capital" one, being logged as it stands.
        EXPECT_EQ(CountOccurrences(text, "\n"), c.reported ? 1u : 0u) << "one line, whatever the name holds: " << text;
    }
}

// An IANA id skips the Windows ids written without their spaces: that holds only while no Windows
// id ICU knows has a '/' in it.
TEST(ResolveTimeZone, NoWindowsIdHoldsASlash)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> zones(icu::TimeZone::createEnumeration(status));
    ASSERT_TRUE(U_SUCCESS(status) && zones);
    size_t windowsIds = 0;
    while (const icu::UnicodeString* id = zones->snext(status)) {
        icu::UnicodeString windowsId;
        // Kept apart from the status of the enumeration: ICU calls do nothing once their status
        // holds a failure, so one bad zone would otherwise end the loop.
        UErrorCode windowsStatus = U_ZERO_ERROR;
        icu::TimeZone::getWindowsID(*id, windowsId, windowsStatus);
        // ICU leaves the id empty for a zone that has no Windows counterpart.
        if (U_FAILURE(windowsStatus) || windowsId.isEmpty())
            continue;
        // Counts zones, not distinct Windows ids, so an id shared by several zones counts several
        // times.
        ++windowsIds;
        std::string text;
        EXPECT_EQ(windowsId.indexOf(u'/'), -1) << windowsId.toUTF8String(text);
    }
    // Without a lower bound the test would also pass if ICU returned no Windows ids at all.
    EXPECT_GT(windowsIds, 100u);
}
