// The zone properties written for an appointment: the rule structure as Windows itself keeps the
// zone (bias, daylight bias, the transitions' month, weekday, week and wall-clock hour), the zone
// definition naming the Windows zone, and both read back to a zone with the same offsets.
#include <gtest/gtest.h>

#include <memory>

#include "converters/calendar/AppointmentZoneBlobs.h"

namespace VelmoorTest::calendar::zoneblobs {

using namespace DraveneMIMEEngineCommon;

int32_t Long(const std::vector<uint8_t>& b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

int Short(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8;
}

TEST(AppointmentZoneBlobs, RuleStructureAsWindowsKeepsIt)
{
    struct Case {
        const char* zone;
        const char* windowsId;
        int32_t bias, daylightBias;
        int standard[4], daylight[4];  // month, weekday, week, hour
    } cases[] = {
        {"Europe/Berlin", "W. Europe Standard Time", -60, -60, {10, 0, 5, 3}, {3, 0, 5, 2}},
        {"America/New_York", "Eastern Standard Time", 300, -60, {11, 0, 1, 2}, {3, 0, 2, 2}},
        {"Australia/Sydney", "AUS Eastern Standard Time", -600, -60, {4, 0, 1, 3}, {10, 0, 1, 2}},
        {"Asia/Tokyo", "Tokyo Standard Time", -540, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(c.zone));
        // 1 Jun 2024.
        const AppointmentZoneBlobs blobs = MakeAppointmentZoneBlobs(*zone, 1717200000, true);
        EXPECT_EQ(blobs.windowsId, c.windowsId);
        const auto& r = blobs.ruleStructure;
        ASSERT_EQ(r.size(), 48u);
        EXPECT_EQ(Long(r, 0), c.bias) << c.zone;
        EXPECT_EQ(Long(r, 4), 0) << c.zone;
        EXPECT_EQ(Long(r, 8), c.daylightBias) << c.zone;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Short(r, 14 + 2 + 2 * k), c.standard[k]) << c.zone << " standard " << k;
            EXPECT_EQ(Short(r, 32 + 2 + 2 * k), c.daylight[k]) << c.zone << " daylight " << k;
        }
        EXPECT_EQ(ZoneDefinitionKeyName(blobs.definition), c.windowsId);
        // One rule of 66 bytes after the header and key name.
        EXPECT_EQ(blobs.definition.size(), 8 + 2 * std::string(c.windowsId).size() + 2 + 66);

        // Read back, by definition and by the rule structure alone: the same offsets all year.
        for (const auto& back : {AppointmentZoneFromProperties(blobs.definition, "", {}),
                                 AppointmentZoneFromProperties({}, "", blobs.ruleStructure)}) {
            ASSERT_TRUE(back) << c.zone;
            for (int day = 0; day < 365; day += 7) {
                const UDate at = (1704067200.0 + day * 86400.0) * 1000.0;
                int32_t raw1 = 0, dst1 = 0, raw2 = 0, dst2 = 0;
                UErrorCode s1 = U_ZERO_ERROR, s2 = U_ZERO_ERROR;
                zone->getOffset(at, false, raw1, dst1, s1);
                back->getOffset(at, false, raw2, dst2, s2);
                EXPECT_EQ(raw1 + dst1, raw2 + dst2) << c.zone << " day " << day;
            }
        }
    }
    // Bytes that are no definition name no zone.
    EXPECT_EQ(ZoneDefinitionKeyName({0x02, 0x01, 0x10, 0x00, 0x02, 0x00, 0xFF, 0x7F, 0x41, 0x00}), "");
    EXPECT_EQ(ZoneDefinitionKeyName({}), "");
}

}  // namespace VelmoorTest::calendar::zoneblobs
