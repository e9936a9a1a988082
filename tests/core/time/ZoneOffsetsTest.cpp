#include "core/time/ZoneOffsets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include "core/time/ZoneArithmetic.h"
#include "tests/core/time/ZoneFixture.h"

namespace {

struct Offsets {
    int32_t raw = 0;
    int32_t dst = 0;
    bool ok = false;
};

Offsets Direct(const icu::TimeZone& zone, UDate at)
{
    Offsets o;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(at, false, o.raw, o.dst, status);
    o.ok = U_SUCCESS(status);
    return o;
}

Offsets Remembered(const icu::TimeZone& zone, UDate at)
{
    Offsets o;
    o.ok = Utilities::ZoneOffsetAt(zone, at, o.raw, o.dst);
    return o;
}

// Zones with daylight saving on both hemispheres, ones that gave it up or moved across the date
// line, a half-hour zone, UTC, and a zone whose rules are the caller's own (daylight time from the
// second Sunday of March to the first Sunday of November, 02:00); empty when ICU refuses the
// last.
std::vector<std::unique_ptr<icu::TimeZone>> MixedZones()
{
    std::vector<std::unique_ptr<icu::TimeZone>> zones;
    for (const char* id : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "America/Sao_Paulo",
                           "Pacific/Apia", "Asia/Kolkata", "Africa/Casablanca", "Australia/Lord_Howe", "UTC"})
        zones.push_back(VelmoorTest::Zone(id));
    UErrorCode status = U_ZERO_ERROR;
    zones.push_back(std::make_unique<icu::SimpleTimeZone>(-5 * 3600000, "Custom/Eastern", UCAL_MARCH, 8, -UCAL_SUNDAY,
                                                          7200000, UCAL_NOVEMBER, 1, -UCAL_SUNDAY, 7200000, status));
    if (U_FAILURE(status))
        zones.clear();
    return zones;
}

void ExpectSame(const icu::TimeZone& zone, UDate at)
{
    const Offsets direct = Direct(zone, at);
    const Offsets remembered = Remembered(zone, at);
    icu::UnicodeString id;
    std::string name;
    zone.getID(id).toUTF8String(name);
    ASSERT_EQ(remembered.ok, direct.ok) << name << " " << at;
    ASSERT_EQ(remembered.raw, direct.raw) << name << " " << at;
    ASSERT_EQ(remembered.dst, direct.dst) << name << " " << at;
}

// Zones with daylight saving on both hemispheres, ones that gave it up or moved across the date
// line, a half-hour zone, UTC, and a zone whose rules are the caller's own; each asked at every
// transition and a millisecond either side of it, and at an instant every few days from 1890 to
// 2110, the zones interleaved so that the remembered spans are replaced as they would be
// converting a mixed calendar. Every answer must be ICU's own.
TEST(ZoneOffsets, AnswerAsICUAtTransitionsAndBetween)
{
    std::vector<std::unique_ptr<icu::TimeZone>> zones = MixedZones();
    ASSERT_FALSE(zones.empty());
    // The same id with other rules must not borrow the first one's answers.
    zones.push_back(std::make_unique<icu::SimpleTimeZone>(3 * 3600000, "Custom/Eastern"));

    constexpr UDate kStart = -2524521600000.0;  // 1890-01-01
    constexpr UDate kEnd = 4417977600000.0;     // 2110-01-01
    for (const auto& zone : zones) {
        const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
        ASSERT_NE(basic, nullptr);
        icu::TimeZoneTransition transition;
        UDate at = kStart;
        while (basic->getNextTransition(at, false, transition) && transition.getTime() < kEnd) {
            at = transition.getTime();
            for (const UDate probe : {at - 1, at, at + 1, at - 1, at + 3600000.0})
                ExpectSame(*zone, probe);
            for (const auto& other : zones)
                ExpectSame(*other, at);
        }
    }
    for (UDate at = kStart; at < kEnd; at += 3.7 * 86400000.0)
        for (const auto& zone : zones)
            ExpectSame(*zone, at);
}

// A zone is remembered by value: one deleted and another made where it lay answers for itself.
TEST(ZoneOffsets, AZoneMadeAfterAnotherIsGoneAnswersForItself)
{
    constexpr UDate kJuly2021 = 1625140800000.0;
    for (int round = 0; round < 20; ++round) {
        const char* id = round % 2 == 0 ? "Europe/Berlin" : "Asia/Tokyo";
        auto zone = VelmoorTest::Zone(id);
        const Offsets remembered = Remembered(*zone, kJuly2021 + round);
        EXPECT_TRUE(remembered.ok);
        EXPECT_EQ(remembered.raw + remembered.dst, round % 2 == 0 ? 7200000 : 32400000) << id;
    }
}

}  // namespace

// A zone's clock answers as the cache and the zone arithmetic do: every instant at and around
// each transition, and every wall-clock time around the local times each transition skips or
// repeats, of zones with daylight saving, date-line moves, half-hour changes and the caller's own
// rules. The times are asked in the order a calendar asks them (a start, then its end months
// later), so the clock's spans are replaced as it goes.
TEST(ZoneOffsets, ClockAnswersAsTheZoneArithmetic)
{
    std::vector<std::unique_ptr<icu::TimeZone>> zones = MixedZones();
    ASSERT_FALSE(zones.empty());
    zones.push_back(std::make_unique<icu::SimpleTimeZone>(3 * 3600000 + 1500, "Custom/Odd"));

    constexpr int64_t kStart = -2524521600;  // 1890-01-01
    constexpr int64_t kEnd = 4417977600;     // 2110-01-01
    constexpr int64_t kHalfYear = 183 * 86400;
    for (const auto& zone : zones) {
        Utilities::ZoneClock clock(*zone);
        const auto expect = [&](int64_t seconds) {
            ASSERT_EQ(clock.WallClock(seconds), Utilities::UTCToLocal(seconds, zone.get(), true)) << seconds;
            ASSERT_EQ(clock.Instant(seconds), Utilities::LocalToUTC(seconds, zone.get(), true)) << seconds;
            int32_t raw = 0, dst = 0;
            ASSERT_TRUE(clock.OffsetsAt(static_cast<UDate>(seconds) * 1000.0, raw, dst));
            const Offsets direct = Direct(*zone, static_cast<UDate>(seconds) * 1000.0);
            ASSERT_EQ(raw, direct.raw) << seconds;
            ASSERT_EQ(dst, direct.dst) << seconds;
        };
        const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
        ASSERT_NE(basic, nullptr);
        icu::TimeZoneTransition transition;
        UDate at = static_cast<UDate>(kStart) * 1000.0;
        while (basic->getNextTransition(at, false, transition) && transition.getTime() < kEnd * 1000.0) {
            at = transition.getTime();
            const int64_t t = static_cast<int64_t>(at / 1000.0);
            const icu::TimeZoneRule& from = *transition.getFrom();
            const icu::TimeZoneRule& to = *transition.getTo();
            const int64_t before = (from.getRawOffset() + from.getDSTSavings()) / 1000;
            const int64_t after = (to.getRawOffset() + to.getDSTSavings()) / 1000;
            for (const int64_t probe : {t - 1, t, t + 1, t + before - 1, t + before, t + before + 1, t + after - 1,
                                        t + after, t + after + 1, t + before - 3600, t + after + 3600,
                                        t - 2 * 86400 + before, t + 2 * 86400 + after, t + kHalfYear, t - kHalfYear})
                expect(probe);
        }
        for (int64_t seconds = kStart; seconds < kEnd; seconds += 3 * 86400 + 4321) {
            expect(seconds);
            expect(seconds + kHalfYear);
        }
    }
}
