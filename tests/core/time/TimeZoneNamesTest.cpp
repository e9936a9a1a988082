#include <gtest/gtest.h>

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
    const std::string georgetown = "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan";
    for (const std::string& asked : {georgetown, std::string("(gmt-04:00) georgetown, la paz, manaus, san juan"),
                                     std::string("(UTC-04:00) Georgetown, La Paz, Manaus, San Juan")}) {
        Pair zone;
        ASSERT_TRUE(LookupTimeZoneIdByDisplayName(asked, zone)) << asked;
        EXPECT_EQ(zone, Pair("SA Western Standard Time", georgetown));
    }
    Pair utc;
    ASSERT_TRUE(LookupTimeZoneIdByDisplayName("(UTC) Coordinated Universal Time", utc));
    EXPECT_EQ(utc.first, "UTC");

    Pair untouched("keep", "me");
    EXPECT_FALSE(LookupTimeZoneIdByDisplayName("(GMT+01:00) Atlantis", untouched));
    EXPECT_EQ(untouched, Pair("keep", "me"));
}

TEST(WindowsTimeZones, LookupByWindowsIdIncludingRetiredIds)
{
    struct Case {
        std::string asked, id, display;
    } cases[] = {
        {"UTC", "UTC", "(GMT) Coordinated Universal Time"},
        {"utc", "UTC", "(GMT) Coordinated Universal Time"},
        {"w. europe standard time", "W. Europe Standard Time",
         "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
        {"Mexico Standard Time 2", "Mountain Standard Time (Mexico)", "(GMT-07:00) Chihuahua, La Paz, Mazatlan"},
        {"Mexico Standard Time", "Central Standard Time (Mexico)", "(GMT-06:00) Guadalajara, Mexico City, Monterrey"},
        {"Newfoundland and Labrador Standard Time", "Newfoundland Standard Time", "(GMT-03:30) Newfoundland"},
        {"FIJI ISLANDS STANDARD TIME", "Fiji Standard Time", "(GMT+12:00) Fiji"},
        {"Armenian Standard Time", "Caucasus Standard Time", "(GMT+04:00) Yerevan"},
        {"Kamchatka Standard Time", "Russia Time Zone 11", "(GMT+12:00) Anadyr, Petropavlovsk-Kamchatsky"},
    };
    for (const auto& c : cases) {
        Pair zone;
        ASSERT_TRUE(LookupTimeZoneByWindowsId(c.asked, zone)) << c.asked;
        EXPECT_EQ(zone, Pair(c.id, c.display)) << c.asked;
    }
    Pair untouched("keep", "me");
    EXPECT_FALSE(LookupTimeZoneByWindowsId("Atlantis Standard Time", untouched));
    EXPECT_EQ(untouched, Pair("keep", "me"));
}

TEST(WindowsTimeZones, EveryIdOfTheTableIsKnownToICU)
{
    const auto& map = TimeZoneNameMap::Instance();
    EXPECT_GE(map.Entries().size(), 130u);
    for (const auto& entry : map.Entries()) {
        // Both directions find every entry: no id or display name is listed twice.
        EXPECT_EQ(map.FindById(entry.first), &entry) << entry.first;
        EXPECT_EQ(map.FindByDisplayName(entry.second), &entry) << entry.second;
        EXPECT_NE(WindowsZoneIdToIANA(entry.first), "") << entry.first;
    }
    EXPECT_EQ(WindowsZoneIdToIANA("W. Europe Standard Time"), "Europe/Berlin");
    EXPECT_EQ(WindowsZoneIdToIANA("Pacific Standard Time"), "America/Los_Angeles");
    EXPECT_EQ(WindowsZoneIdToIANA("Atlantis Standard Time"), "");
    EXPECT_EQ(WindowsZoneIdToIANA(""), "");
    for (const char* id : {"UTC", "SA Western Standard Time", "Russia Time Zone 11", "Yukon Standard Time"}) {
        ASSERT_NE(map.FindById(id), nullptr) << id;
        EXPECT_NE(WindowsZoneIdToIANA(id), "") << id;
    }
}

TEST(WriteVTimeZone, WritesAComponentOncePerList)
{
    auto berlin = VelmoorTest::Zone("Europe/Berlin");
    std::vector<std::string> written;
    std::ostringstream out;
    EXPECT_TRUE(WriteVTimeZone(out, *berlin, &written));
    std::string first = out.str();
    EXPECT_TRUE(WriteVTimeZone(out, *berlin, &written));
    EXPECT_EQ(out.str(), first);
    EXPECT_EQ(written, std::vector<std::string>{"Europe/Berlin"});

    // Compare the structure: ICU adds a line with its tz-data version.
    std::vector<std::string> lines;
    std::string rest = first;
    ASSERT_GE(rest.size(), 2u);
    ASSERT_EQ(rest.substr(rest.size() - 2), "\r\n");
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
        EXPECT_EQ(line.find('\n'), std::string::npos);
        daylight += line == "BEGIN:DAYLIGHT";
        standard += line == "BEGIN:STANDARD";
    }
    EXPECT_GT(daylight, 0);
    EXPECT_GT(standard, 0);

    // Without a list every call writes.
    std::ostringstream twice;
    EXPECT_TRUE(WriteVTimeZone(twice, *berlin, nullptr));
    EXPECT_TRUE(WriteVTimeZone(twice, *berlin, nullptr));
    EXPECT_EQ(twice.str(), first + first);
}
