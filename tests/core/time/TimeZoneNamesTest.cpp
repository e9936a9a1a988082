/*
 * Checks the lookups between display names, Windows zone ids and ICU zones, and the writing of a
 * VTIMEZONE component. The two lookup tests feed tables of cases to functions that return a bool
 * and fill a pair of id and display name. The third test walks the zone table itself and asks for
 * each row back by both of its keys. These tests only read the shared instances, so they can run
 * in any order. The last test writes one zone into string streams and compares the text, with and
 * without a list of what was already written.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/time/TimeZoneNameMap.h"
#include "core/time/VTimeZoneWriter.h"
#include "core/time/WindowsTimeZones.h"
#include "tests/core/time/ZoneFixture.h"

using namespace Utilities;
using Pair = std::pair<std::string, std::string>;

TEST(WindowsTimeZones, LookupByDisplayName)
{
    // An empty id marks a name that must not be found. The display is the text of the row as
    // stored, which may differ from the name asked in letter case and in "GMT" against "UTC".
    struct Case {
        std::string asked, id, display;
    } cases[] = {
        {"(GMT-05:00) Eastern Time (US & Canada)", "Eastern Standard Time", "(GMT-05:00) Eastern Time (US & Canada)"},
        {"(UTC-05:00) Eastern Time (US & Canada)", "Eastern Standard Time", "(GMT-05:00) Eastern Time (US & Canada)"},
        {"(gmt-05:00) eastern time (us & canada)", "Eastern Standard Time", "(GMT-05:00) Eastern Time (US & Canada)"},
        // Stored with "UTC": found both ways, and handed back as written.
        {"(UTC-07:00) Yukon", "Yukon Standard Time", "(UTC-07:00) Yukon"},
        {"(GMT-07:00) Yukon", "Yukon Standard Time", "(UTC-07:00) Yukon"},
        {"(utc+05:30) SRI JAYAWARDENEPURA", "", ""},  // only an upper-case "UTC" is read as "GMT"
        {"(GMT+05:30) sri jayawardenepura", "Sri Lanka Standard Time", "(UTC+05:30) Sri Jayawardenepura"},
        // One name under two ids: the first row wins.
        {"(GMT-03:00) Buenos Aires", "Argentina Standard Time", "(GMT-03:00) Buenos Aires"},
        {"(GMT-02:00) Mid-Atlantic", "Mid-Atlantic Standard Time", "(GMT-02:00) Mid-Atlantic"},
        {"(UTC) Coordinated Universal Time", "UTC", "(GMT) Coordinated Universal Time"},
        // Old names keep the id they were written under, even where its rules have moved on.
        {"(GMT+02:00) Minsk", "E. Europe Standard Time", "(GMT+02:00) Minsk"},
        {"(GMT-11:00) Midway Island, Samoa", "Samoa Standard Time", "(GMT-11:00) Midway Island, Samoa"},
        {"(GMT+04:00) Baku", "Azerbaijan Standard Time", "(GMT+04:00) Baku"},
        {"Customized Time Zone", "", ""},
        {"(GMT+01:00) Atlantis", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The pair starts with marker values because a miss must leave the caller's pair as it
        // was, while a hit must replace both halves.
        Pair zone("keep", "me");
        EXPECT_EQ(LookupTimeZoneIdByDisplayName(c.asked, zone), !c.id.empty()) << c.asked;
        EXPECT_EQ(zone, c.id.empty() ? Pair("keep", "me") : Pair(c.id, c.display)) << c.asked;
    }
}

TEST(WindowsTimeZones, LookupByWindowsIdYieldsTheFirstRowOfTheId)
{
    // Where asked and id are spelled alike, the loop below turns the asked name into upper case
    // first. The other cases are asked just as written, so their own odd spelling is the test.
    struct Case {
        std::string asked, id, display;
    } cases[] = {
        // Retired ids.
        {"Mexico Standard Time 2", "Mountain Standard Time (Mexico)", "(GMT-07:00) Chihuahua, La Paz, Mazatlan"},
        {"Mexico Standard Time", "Central Standard Time (Mexico)", "(GMT-06:00) Mexico City"},
        {"Newfoundland and Labrador Standard Time", "Newfoundland Standard Time", "(GMT-03:30) Newfoundland"},
        {"FIJI ISLANDS STANDARD TIME", "Fiji Standard Time", "(GMT+12:00) Fiji, Kamchatka, Marshall Is."},
        {"Armenian Standard Time", "Caucasus Standard Time", "(GMT+04:00) Baku, Tbilisi, Yerevan"},
        {"Kamchatka Standard Time", "Russia Time Zone 11", "(GMT+12:00) Anadyr, Petropavlovsk-Kamchatsky"},
        {"sAMOA sTANDARD tIME", "Samoa Standard Time", "(GMT+13:00) Samoa"},
        {"w. europe standard time", "W. Europe Standard Time",
         "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
        {"mid-atlantic standard time", "Mid-Atlantic Standard Time", "(GMT-02:00) Mid-Atlantic"},
        // The ids whose rows stand at several places in the table, each asked in upper case.
        {"SA Western Standard Time", "SA Western Standard Time", "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan"},
        {"SA Eastern Standard Time", "SA Eastern Standard Time", "(GMT-03:00) Cayenne, Fortaleza"},
        {"UTC", "UTC", "(GMT) Coordinated Universal Time"},
        {"E. Europe Standard Time", "E. Europe Standard Time", "(GMT+02:00) Chisinau"},
        {"Syria Standard Time", "Syria Standard Time", "(GMT+02:00) Damascus"},
        {"Volgograd Standard Time", "Volgograd Standard Time", "(GMT+04:00) Volgograd"},
        {"Azerbaijan Standard Time", "Azerbaijan Standard Time", "(GMT+04:00) Baku"},
        {"Georgian Standard Time", "Georgian Standard Time", "(GMT+04:00) Tbilisi"},
        {"West Asia Standard Time", "West Asia Standard Time", "(GMT+05:00) Ashgabat, Toshkent"},
        {"Ekaterinburg Standard Time", "Ekaterinburg Standard Time", "(GMT+05:00) Ekaterinburg"},
        {"North Korea Standard Time", "North Korea Standard Time", "(GMT+08:30) Pyongyang"},
        {"Russia Time Zone 11", "Russia Time Zone 11", "(GMT+12:00) Anadyr, Petropavlovsk-Kamchatsky"},
        {"Samoa Standard Time", "Samoa Standard Time", "(GMT+13:00) Samoa"},
        {"Pacific Standard Time (Mexico)", "Pacific Standard Time (Mexico)", "(GMT-08:00) Baja California"},
        {"US Mountain Standard Time", "US Mountain Standard Time", "(GMT-07:00) Arizona"},
        {"Mountain Standard Time (Mexico)", "Mountain Standard Time (Mexico)", "(GMT-07:00) Chihuahua, La Paz, Mazatlan"},
        {"Central Standard Time (Mexico)", "Central Standard Time (Mexico)", "(GMT-06:00) Mexico City"},
        {"Greenland Standard Time", "Greenland Standard Time", "(GMT-03:00) Greenland"},
        {"Russian Standard Time", "Russian Standard Time", "(GMT+03:00) Moscow, St. Petersburg, Volgograd"},
        {"Caucasus Standard Time", "Caucasus Standard Time", "(GMT+04:00) Baku, Tbilisi, Yerevan"},
        {"Sri Lanka Standard Time", "Sri Lanka Standard Time", "(GMT+06:00) Sri Jayawardenepura"},
        {"Jordan Standard Time", "Jordan Standard Time", "(GMT+02:00) Amman"},
        {"Morocco Standard Time", "Morocco Standard Time", "(GMT) Casablanca"},
    };
    // Counts the cases that were asked in upper case. A slip in either spelling would send a case
    // down the other path without a sound, and the total checked after the loop shows it.
    int severalPlaces = 0;
    for (const auto& c : cases) {
        std::string asked = c.asked;
        if (asked == c.id) {
            ++severalPlaces;
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF, and a plain char may be signed.
            for (char& ch : asked)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        Pair zone;
        // A miss ends the whole test here, since an unfilled pair has nothing worth comparing.
        ASSERT_TRUE(LookupTimeZoneByWindowsId(asked, zone)) << asked;
        EXPECT_EQ(zone, Pair(c.id, c.display)) << asked;
    }
    EXPECT_EQ(severalPlaces, 23);
    for (const char* unknown : {"Atlantis Standard Time", "Customized Time Zone", ""}) {
        // Made anew for each name, so that a lookup that wrote to it cannot affect the next one.
        Pair untouched("keep", "me");
        EXPECT_FALSE(LookupTimeZoneByWindowsId(unknown, untouched)) << unknown;
        EXPECT_EQ(untouched, Pair("keep", "me"));
    }
}

TEST(WindowsTimeZones, TheTableHoldsEveryRowAndMapsItsIdsThroughICU)
{
    // Both names of each table must give one object, so the addresses are compared, not the
    // contents.
    const auto& table = WindowsTimeZoneTable::Instance();
    EXPECT_EQ(&table, &TimeZoneNameMap::Instance());
    EXPECT_EQ(&WindowsTimeZoneAliases::Instance(), &RetiredTimeZoneIdMap::Instance());
    // A new row changes this number, and a row with a new id also changes the count of distinct
    // ids after the loop, here and in the resolver's test.
    ASSERT_EQ(table.Entries().size(), 190u);
    std::set<std::string> ids;
    for (const auto& entry : table.Entries()) {
        ids.insert(entry.first);
        // Every row is reachable: through its own key, or through an earlier row with an equal key.
        const auto* byId = table.FindById(entry.first);
        ASSERT_NE(byId, nullptr) << entry.first;
        // The pointers compare as row positions only while the find methods return addresses
        // inside Entries() and the rows lie in one block of memory.
        EXPECT_LE(byId, &entry);
        const auto* byName = table.FindByDisplayName(DisplayNameKey(entry.second));
        ASSERT_NE(byName, nullptr) << entry.second;
        EXPECT_LE(byName, &entry);
        // Two rows may share a display key only if their texts are equal. Rows that differ just in
        // letter case, or in "GMT" against "UTC", would hide one another and fail here.
        EXPECT_TRUE(byName == &entry || byName->second == entry.second) << entry.second;
        // The exception is pinned as well: should ICU begin to map this id, the test fails here.
        if (entry.first == "Mid-Atlantic Standard Time")
            EXPECT_EQ(WindowsToOlsonTimeZoneId(entry.first), "") << "ICU knows no zone for it";
        else
            EXPECT_NE(WindowsToOlsonTimeZoneId(entry.first), "") << entry.first;
    }
    // With 190 rows and 140 ids, 50 rows repeat an id that an earlier row already has.
    EXPECT_EQ(ids.size(), 140u);
    EXPECT_EQ(WindowsToOlsonTimeZoneId("W. Europe Standard Time"), "Europe/Berlin");
    EXPECT_EQ(WindowsZoneIdToIANA("Pacific Standard Time"), "America/Los_Angeles");
    // An id without a zone is reported by an empty string, so callers have to test for it.
    EXPECT_EQ(WindowsToOlsonTimeZoneId("Atlantis Standard Time"), "");
    EXPECT_EQ(WindowsToOlsonTimeZoneId(""), "");
}

TEST(WriteVTimeZone, WritesAComponentOncePerList)
{
    auto berlin = VelmoorTest::Zone("Europe/Berlin");
    // Holds the ids of the zones already written. The writer reads it to decide whether to write
    // and adds to it when it does.
    std::vector<std::string> written;
    std::ostringstream out;
    EXPECT_TRUE(WriteVTimeZone(out, *berlin, &written));
    std::string first = out.str();
    // The second call also returns true although it adds nothing: a component that is already
    // there counts as success.
    EXPECT_TRUE(WriteVTimeZone(out, *berlin, &written));
    EXPECT_EQ(out.str(), first);
    EXPECT_EQ(written, std::vector<std::string>{"Europe/Berlin"});

    // Compare the structure: ICU adds a line with its tz-data version.
    std::vector<std::string> lines;
    std::string rest = first;
    // On a shorter text, size() - 2 would wrap round and substr would throw.
    ASSERT_GE(rest.size(), 2u);
    ASSERT_EQ(rest.substr(rest.size() - 2), "\r\n");
    // Splits at each CRLF. For "A\r\nB\r\n" start goes 0, 3, 6 and the loop ends at the size, 6,
    // leaving "A" and "B". The closing CRLF checked above is what lets the last search succeed.
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(rest.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(lines.front(), "BEGIN:VTIMEZONE");
    EXPECT_EQ(lines[1], "TZID:Europe/Berlin");
    EXPECT_EQ(lines.back(), "END:VTIMEZONE");
    int daylight = 0, standard = 0;
    for (const auto& line : lines) {
        EXPECT_FALSE(line.empty()) << "an empty line is no content line";
        // A line feed left inside a line would be one written without its carriage return.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The comparison adds 1 or 0. Only the presence of both kinds is required below, as their
        // number depends on the zone's rules.
        daylight += line == "BEGIN:DAYLIGHT";
        standard += line == "BEGIN:STANDARD";
    }
    EXPECT_GT(daylight, 0);
    EXPECT_GT(standard, 0);

    // Without a list every call writes.
    std::ostringstream twice;
    EXPECT_TRUE(WriteVTimeZone(twice, *berlin, nullptr));
    EXPECT_TRUE(WriteVTimeZone(twice, *berlin, nullptr));
    // The text must be the same as the one written with a list, so the list decides whether a
    // component is written and not what it holds.
    EXPECT_EQ(twice.str(), first + first);
}
