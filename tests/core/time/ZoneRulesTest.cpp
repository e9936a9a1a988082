// The program's zone rules are the system's tzdata, compiled for ICU by the build: checked against
// Python's zoneinfo reading the same tzdata source compiled by the system's zic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unicode/timezone.h>

#include "core/time/TimeZoneNameMap.h"
#include "core/time/WindowsTimeZones.h"
#include "core/time/ZoneArithmetic.h"
#include "tests/support/TempDir.h"
#include "tests/core/time/ZoneFixture.h"

using namespace Utilities;

namespace {

// Empty when the build had no tzdata source tree; the tests below then skip themselves.
const std::string kTzdataTree = VELMOOR_TZDATA_SOURCE_TREE;

// The Debian version the set-up recorded beside the tree, "2026b-0+deb12u1", as the tz release.
std::string RecordedTzRelease()
{
    // A missing file leaves the version empty, and so the result, which the caller asserts
    // against. The example above is cut at its first '-' to "2026b".
    std::ifstream file(std::filesystem::path(kTzdataTree).parent_path() / "VERSION");
    std::string version;
    std::getline(file, version);
    return version.substr(0, version.find('-'));
}

std::string Utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The zones checked: every canonical zone of ICU and every zone a Windows id of the table maps to.
std::vector<std::string> ZonesToCheck()
{
    // The set drops zones found both ways and fixes the order. The comparison below refers to
    // zones by their position in this list.
    std::set<std::string> zones;
    UErrorCode status = U_ZERO_ERROR;
    // The two null arguments mean no filter by region or by raw offset.
    std::unique_ptr<icu::StringEnumeration> ids(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    while (ids && U_SUCCESS(status)) {
        const icu::UnicodeString* id = ids->snext(status);
        if (id == nullptr)
            break;
        zones.insert(Utf8(*id));
    }
    for (const auto& entry : WindowsTimeZoneTable::Instance().Entries()) {
        const std::string iana = WindowsToOlsonTimeZoneId(entry.first);
        // An id without an ICU zone gives an empty string, which would become a blank line in the
        // list handed to the script.
        if (!iana.empty())
            zones.insert(iana);
    }
    return {zones.begin(), zones.end()};
}

}  // namespace

TEST(ZoneRules, ICUUsesTheTzdataTheSetUpRecorded)
{
    if (kTzdataTree.empty())
        GTEST_SKIP() << "built without the tzdata source package: scripts/setup.sh fetches it";
    const std::string recorded = RecordedTzRelease();
    ASSERT_FALSE(recorded.empty());
    UErrorCode status = U_ZERO_ERROR;
    const char* version = icu::TimeZone::getTZDataVersion(status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(std::string(version), recorded);
}

TEST(ZoneRules, ZonesWhoseRulesChangedAfterICUWasReleased)
{
    if (kTzdataTree.empty())
        GTEST_SKIP() << "built without the tzdata source package: scripts/setup.sh fetches it";
    const int64_t july10 = 1720569600;  // 2024-07-10 00:00 UTC
    struct Case {
        const char* zone;
        int offsetHours;
    } cases[] = {
        {"Africa/Cairo", 3},          // summer time came back in 2023
        {"Asia/Almaty", 5},           // one zone for Kazakhstan since March 2024
        {"America/Mexico_City", -6},  // no summer time since 2022
    };
    for (const auto& c : cases) {
        auto zone = VelmoorTest::Zone(c.zone);
        // The difference is the full offset with summer time: for Cairo 3 * 3600 = 10800 seconds.
        EXPECT_EQ(UTCToLocal(july10, zone.get(), true) - july10, c.offsetHours * 3600) << c.zone;
    }
}

TEST(ZoneRules, ZoneArithmeticEqualsZoneinfoOverTheSameTzdata)
{
    if (kTzdataTree.empty())
        GTEST_SKIP() << "built without the tzdata source package: scripts/setup.sh fetches it";
    VelmoorTest::TempDir dir;
    const std::filesystem::path tzif = dir / "tzif";
    // Compiles the source files into the temporary directory, so the zone files installed on the
    // system play no part.
    std::string zic = "/usr/sbin/zic -d '" + tzif.string() + "'";
    for (const char* source : {"africa", "antarctica", "asia", "australasia", "europe", "northamerica",
                               "southamerica", "etcetera", "backward"})
        zic += " '" + kTzdataTree + "/" + source + "'";
    ASSERT_EQ(std::system((zic + " 2>/dev/null").c_str()), 0) << zic;

    const std::vector<std::string> zones = ZonesToCheck();
    // ZonesToCheck simply stops when ICU reports an error, so a short list has to be caught here.
    ASSERT_GT(zones.size(), 300u);
    std::string list;
    for (const auto& zone : zones)
        list += zone + "\n";
    dir.WriteFile("zones.txt", list);
    // PYTHONTZPATH points zoneinfo at the files just compiled. The zone names go in on standard
    // input, and the samples come back through the pipe by way of /dev/stdout.
    const std::string command = "PYTHONTZPATH='" + tzif.string() + "' /usr/bin/python3 '" VELMOOR_ZONE_SAMPLES_SCRIPT
                                "' /dev/stdout < '" + (dir / "zones.txt").string() + "'";
    // A stream from popen must be closed with pclose, and the deleter does so on an early return
    // from an ASSERT as well.
    std::unique_ptr<FILE, int (*)(FILE*)> samples(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(samples);

    // Runs parallel to zones, so one index from a record serves both.
    std::vector<std::unique_ptr<icu::TimeZone>> made;
    for (const auto& zone : zones)
        made.push_back(VelmoorTest::Zone(zone.c_str()));
    // Four 64-bit integers in the machine's own byte order: kind, zone index, given time and
    // expected result.
    int64_t record[4];
    size_t count = 0, differences = 0;
    std::set<std::string> differing;
    while (std::fread(record, sizeof record, 1, samples.get()) == 1) {
        ++count;
        const auto [kind, index, given, expected] = std::make_tuple(record[0], record[1], record[2], record[3]);
        // The index comes from another process, so its range is checked before it is used on the
        // vectors.
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<size_t>(index), zones.size());
        const icu::TimeZone* zone = made[static_cast<size_t>(index)].get();
        // Kind 0 turns UTC into local time, kind 1 local time into UTC, and the remaining kind
        // finds the start of the day.
        const int64_t got = kind == 0   ? UTCToLocal(given, zone, true)
                            : kind == 1 ? LocalToUTC(given, zone, true)
                                        : StartOfDay(given, zone);
        if (got != expected) {
            // Details are printed for the first 20 differences only; later ones are still counted
            // and their zones collected.
            if (++differences <= 20)
                ADD_FAILURE() << zones[static_cast<size_t>(index)] << " kind " << kind << " at " << given << ": "
                              << got << ", zoneinfo " << expected;
            differing.insert(zones[static_cast<size_t>(index)]);
        }
    }
    // A script that stops early just ends the loop, so too few samples must fail: 301 zones need
    // more than 2,408,000.
    EXPECT_GT(count, zones.size() * 8000);
    EXPECT_EQ(differences, 0u) << differing.size() << " zones differ of " << zones.size();
}
