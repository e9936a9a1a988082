/*
 * Checks conversions between Unix seconds and date text: iCalendar and mail forms, caller
 * patterns, the user's own style, and the zone arithmetic beneath day bounds. Expected texts are
 * written out by hand around a few fixed instants, while the sweeps over centuries compare with an
 * ICU formatter built in the test. DefaultZone pins the process default before calls that pass a
 * null zone, because null mostly stands for that default. ParseICalDateTime is the exception and
 * reads a null zone as UTC. The parsers report a text they can't read as 0, except
 * ParseISO8601UTC, which gives -1.
 */
#include <gtest/gtest.h>

#include <ctime>

#include <unicode/smpdtfmt.h>

#include <string>
#include <thread>
#include <vector>

#include "core/time/ICalDates.h"
#include "core/time/MailDates.h"
#include "core/time/PatternDates.h"
#include "core/time/UserLocaleDates.h"
#include "core/time/ZoneArithmetic.h"
#include "tests/core/time/ZoneFixture.h"

using namespace Utilities;
using VelmoorTest::DefaultZone;
using VelmoorTest::Zone;

namespace {

// The three instants are tied together: kJan5 - kJan5Midnight is 54245, which is 15 h 4 min 5 s.
// Expected values elsewhere are offsets from them, so changing one alone breaks many cases.
constexpr int64_t kJan5 = 1420470245;        // 2015-01-05 15:04:05 UTC
constexpr int64_t kJan5Midnight = 1420416000;  // 2015-01-05 00:00:00 UTC
constexpr int64_t kJuly1 = 1435752000;         // 2015-07-01 12:00:00 UTC

// Formats through a buffer so that tests can compare strings. The longest form, such as
// 20150105T150405Z, takes 16 characters and a terminator, well inside 32. The check is EXPECT
// because gtest's ASSERT macros can't be used in a function that returns a value.
std::string ICal(int64_t time, const icu::TimeZone* zone, bool dateOnly)
{
    char buffer[32];
    EXPECT_TRUE(FormatICalDateTime(time, buffer, sizeof buffer, zone, dateOnly));
    return buffer;
}

}  // namespace

// Running the same table under two default zones shows that the default plays no part here: a null
// zone gives the UTC reading under both. A trailing Z also wins over a zone that is passed in.
TEST(ICalDates, ParseInGMTAndBerlin)
{
    auto berlin = Zone("Europe/Berlin");
    auto gmt = Zone("GMT");
    for (const char* defaultZone : {"GMT", "Europe/Berlin"}) {
        DefaultZone fixed(defaultZone);
        // Without a Z the digits are clock time in the given zone: 15:04:05 in Berlin in winter is
        // 14:04:05 UTC, hence kJan5 - 3600. "garbage!T123456" has its T at the right place and the
        // right length, so only a check of the date digits themselves can reject it.
        struct Case {
            std::string value;
            const icu::TimeZone* zone;
            int64_t expected;
        } cases[] = {
            {"20150105T150405Z", nullptr, kJan5},
            {"20150105T150405Z", berlin.get(), kJan5},
            {"20150105T150405", berlin.get(), kJan5 - 3600},
            {"20150105T150405", nullptr, kJan5},
            {"20150105", gmt.get(), kJan5Midnight},
            {"20150105", nullptr, kJan5Midnight},
            {"20150105", berlin.get(), kJan5Midnight - 3600},
            {"2015-01-05", nullptr, 0},
            {"20150105X150405", nullptr, 0},
            {"garbage!T123456", nullptr, 0},
            {"", nullptr, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(ParseICalDateTime(c.value, c.zone), c.expected) << c.value << " in " << defaultZone;
    }
}

// Here an empty TZID means the default zone, so 15:04:05 becomes kJan5 - 3600 under Berlin.
// Windows zone names are accepted beside the database's names, and a Z still overrides the TZID.
TEST(ICalDates, ParseWithTZIDFallsBackToTheDefaultZone)
{
    DefaultZone fixed("Europe/Berlin");
    struct Case {
        std::string value, tzid;
        int64_t expected;
        bool dateOnly;
    } cases[] = {
        {"20150105T150405", "America/New_York", kJan5 + 5 * 3600, false},
        {"20150105T150405", "W. Europe Standard Time", kJan5 - 3600, false},
        {"20150105T150405", "", kJan5 - 3600, false},
        {"20150105T150405Z", "America/New_York", kJan5, false},
        {"20150105", "", kJan5Midnight - 3600, true},
        {"20150105", "GMT", kJan5Midnight, true},
        {"2015010", "", 0, false},
        {"20150105 150405", "", 0, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the check below passes only if the
        // parser writes the flag itself. That covers the failing texts too, which must leave it
        // false.
        bool dateOnly = !c.dateOnly;
        EXPECT_EQ(ParseICalDateTimeWithTZID(c.value, c.tzid, dateOnly), c.expected) << c.value << " " << c.tzid;
        EXPECT_EQ(dateOnly, c.dateOnly) << c.value;
    }
}

// Only GMT gets the trailing Z; another zone gives bare local time. A null zone takes the default
// when formatting, so the third check yields Berlin's 16:04:05 where the parser would have read
// null as UTC.
TEST(ICalDates, FormatPicksThePatternByZone)
{
    auto berlin = Zone("Europe/Berlin");
    auto gmt = Zone("GMT");
    DefaultZone fixed("Europe/Berlin");
    EXPECT_EQ(ICal(kJan5, gmt.get(), false), "20150105T150405Z");
    EXPECT_EQ(ICal(kJan5, berlin.get(), false), "20150105T160405");
    EXPECT_EQ(ICal(kJan5, nullptr, false), "20150105T160405");
    EXPECT_EQ(ICal(kJan5, gmt.get(), true), "20150105");
    // The minutes count from 1601-01-01, which lies 11644473600 seconds (134774 days) before 1970.
    // Taking off the 5 seconds leaves a whole number of minutes, 217749064, which fits in 32 bits
    // and comes back as 15:04:00.
    uint32_t minutes = static_cast<uint32_t>((kJan5 - 5 + 11644473600LL) / 60);
    char buffer[32];
    ASSERT_TRUE(FormatICalDateTimeFromMinutes(minutes, buffer, sizeof buffer, gmt.get(), false));
    EXPECT_STREQ(buffer, "20150105T150400Z");

    // A short buffer gets a cut, terminated text and never a byte more than its capacity.
    char small[9] = {'#', '#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_FALSE(FormatICalDateTime(kJan5, small, 8, gmt.get(), false));
    EXPECT_STREQ(small, "2015010");
    // The call was told of 8 bytes: seven characters and the terminator fill indexes 0 to 7. Index
    // 8 is a guard that must keep its mark.
    EXPECT_EQ(small[8], '#');
}

// Each row is checked with the zone passed in and again through the default, and both must give
// the same text. The display forms use a 12-hour clock, so 15:04 reads 03:04 PM.
TEST(MailDates, FixedEnglishFormsInGMTAndBerlin)
{
    struct Case {
        const char* zone;
        std::string rfc2822, mbox;
        std::u16string display, displayWithZone;
    } cases[] = {
        {"GMT", "Mon, 05 Jan 2015 15:04:05 +0000", "Mon Jan 05 15:04:05 2015", u"Mon, 05 Jan 2015 03:04 PM",
         u"Mon, 05 Jan 2015 03:04 PM +0000"},
        {"Europe/Berlin", "Mon, 05 Jan 2015 16:04:05 +0100", "Mon Jan 05 16:04:05 2015",
         u"Mon, 05 Jan 2015 04:04 PM", u"Mon, 05 Jan 2015 04:04 PM +0100"},
    };
    for (const auto& c : cases) {
        auto zone = Zone(c.zone);
        DefaultZone fixed(c.zone);
        // Both entries are cast to one pointer type because a braced list in a range-for must have
        // elements of a single type.
        for (const icu::TimeZone* z : {static_cast<const icu::TimeZone*>(zone.get()),
                                       static_cast<const icu::TimeZone*>(nullptr)}) {
            EXPECT_EQ(FormatRFC2822Date(kJan5, z), c.rfc2822);
            char buffer[64];
            EXPECT_TRUE(FormatMboxFromDate(kJan5, buffer, sizeof buffer, z));
            EXPECT_EQ(std::string(buffer), c.mbox);
            EXPECT_EQ(FormatDisplayDateTime(kJan5, z, false), c.display);
            EXPECT_EQ(FormatDisplayDateTime(kJan5, z, true), c.displayWithZone);
        }
    }
    char tiny[4];
    // Four bytes hold "Mon" and the terminator. The return value reports the cut while the buffer
    // stays a valid C string.
    EXPECT_FALSE(FormatMboxFromDate(kJan5, tiny, sizeof tiny, nullptr));
    EXPECT_STREQ(tiny, "Mon");
}

TEST(MailDates, OffsetsWithSecondsAreRoundedToWholeMinutesWithAMatchingClockTime)
{
    // Local mean times before standard time: the clock time follows the rounded offset.
    struct Case {
        // Clock time and printed offset must still add up to the same instant. Midnight UTC at
        // -04:27:40 is written with -0428, so the clock shows 19:32:00 rather than 19:32:20.
        // Monrovia's exact half minute, -00:44:30, rounds away from zero to -0045.
        const char* zone;
        int64_t time;
        std::string rfc2822;
    } cases[] = {
        {"Asia/Kolkata", -2208988800, "Mon, 01 Jan 1900 05:21:00 +0521"},         // +05:21:10
        {"America/Detroit", -2208988800, "Sun, 31 Dec 1899 18:28:00 -0532"},      // -05:32:11
        {"America/Caracas", -2208988800, "Sun, 31 Dec 1899 19:32:00 -0428"},      // -04:27:40
        {"Africa/Monrovia", -1262304000, "Tue, 31 Dec 1929 23:15:00 -0045"},      // -00:44:30
    };
    for (const auto& c : cases) {
        auto zone = Zone(c.zone);
        EXPECT_EQ(FormatRFC2822Date(c.time, zone.get()), c.rfc2822) << c.zone;
        DefaultZone fixed(c.zone);
        EXPECT_EQ(FormatRFC2822Date(c.time, nullptr), c.rfc2822) << c.zone;
    }
}

TEST(PatternDates, AnOverlongRunOfDigitsIsNoDateAndNeverReachesTheParser)
{
    DefaultZone fixed("Europe/Berlin");
    auto gmt = Zone("GMT");
    // A fraction of a second of some forty digits made ICU's parser trap (SIGFPE).
    const std::string digits(60, '1');
    EXPECT_EQ(ParseDateTime("2015-01-05 15:04:05." + digits, "yyyy-MM-dd HH:mm:ss.SSS", gmt.get()), 0);
    // With the pattern "S" the digit run is the whole text, so the limit must hold without any
    // date in front of it.
    EXPECT_EQ(ParseDateTime(digits, "S", gmt.get()), 0);
    EXPECT_EQ(ParseUserLocaleDate(std::u16string(60, u'1')), 0);
    // Twenty digits in a row are still read; fractions of a normal length are unaffected.
    EXPECT_EQ(ParseDateTime("2015-01-05 15:04:05.123", "yyyy-MM-dd HH:mm:ss.SSS", gmt.get()), kJan5);
    // The run after the dot is seventeen digits and must still be read. Only "not 0" is asked for,
    // which tells acceptance from rejection without fixing how so long a fraction is valued.
    EXPECT_NE(ParseDateTime("2015-01-05 15:04:05." + std::string(17, '0'), "yyyy-MM-dd HH:mm:ss.SSS", gmt.get()), 0);
}

TEST(PatternDates, CallerPatternsIsoAndDayMonthYear)
{
    DefaultZone fixed("Europe/Berlin");
    auto gmt = Zone("GMT");
    EXPECT_EQ(FormatDateTime(kJan5, "yyyy'-'MM'-'dd HH'-'mm'-'ss ", nullptr), "2015-01-05 16-04-05 ");
    EXPECT_EQ(FormatDateTime(kJan5, "HH:mm", gmt.get()), "15:04");
    // Repeats the first call after one with another pattern and zone: the result must not depend
    // on what was formatted in between.
    EXPECT_EQ(FormatDateTime(kJan5, "yyyy'-'MM'-'dd HH'-'mm'-'ss ", nullptr), "2015-01-05 16-04-05 ");
    // The two UTF-8 bytes of the quoted letter come out as the single substitute byte 0x1A. The
    // expected literal is split in two because a hex escape takes every hex digit that follows, so
    // "\x1A2015" would be one escape.
    EXPECT_EQ(FormatDateTime(kJan5, "'\xC3\xA9'yyyy", nullptr), "\x1A" "2015");

    EXPECT_EQ(ParseDateTime("2015-01-05 16:04:05", "yyyy-MM-dd HH:mm:ss", nullptr), kJan5);
    EXPECT_EQ(ParseDateTime("2015-01-05 15:04:05", "yyyy-MM-dd HH:mm:ss", gmt.get()), kJan5);
    EXPECT_EQ(ParseDateTime("05.01.2015", "dd.MM.yyyy", gmt.get()), kJan5Midnight);
    EXPECT_EQ(ParseDateTime("not a date", "dd.MM.yyyy", nullptr), 0);

    // The weekday is skipped and the day starts in the default zone: midnight in Berlin is 23:00
    // UTC the day before. Numeric months with slashes are not this format and give 0.
    EXPECT_EQ(ParseDayMonthYear("Mon 05-Jan-2015"), kJan5Midnight - 3600);
    EXPECT_EQ(ParseDayMonthYear("05/01/2015"), 0);

    // A text without a Z is read as UTC too, although the default zone is Berlin. 2147483648 is
    // one past the largest signed 32-bit value, so it fails if the result is narrowed. -1 is both
    // the answer for unreadable or null text and the true value of 1969-12-31T23:59:59.
    struct Case {
        const char* text;
        int64_t expected;
    } iso[] = {
        {"2015-01-05T15:04:05Z", kJan5},
        {"2015-01-05T15:04:05", kJan5},
        {"2015-01-05", kJan5Midnight},
        {"1969-12-31T23:59:59", -1},
        {"2038-01-19T03:14:08", 2147483648LL},
        {"no year", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const auto& c : iso)
        EXPECT_EQ(ParseISO8601UTC(c.text), c.expected) << (c.text ? c.text : "null");
}

TEST(ZoneArithmetic, OffsetsAndDayBounds)
{
    auto berlin = Zone("Europe/Berlin");
    DefaultZone fixed("Europe/Berlin");
    // The last argument decides whether daylight time counts. In July Berlin is 3600 s ahead
    // without it and 7200 s with it; in January the flag changes nothing. LocalToUTC takes off the
    // same offset, so with false it turns kJuly1 + 7200 into kJuly1 + 3600.
    EXPECT_EQ(UTCToLocal(kJuly1, berlin.get(), false), kJuly1 + 3600);
    EXPECT_EQ(UTCToLocal(kJuly1, berlin.get(), true), kJuly1 + 7200);
    EXPECT_EQ(UTCToLocal(kJan5, nullptr, true), kJan5 + 3600);
    EXPECT_EQ(LocalToUTC(kJuly1 + 7200, berlin.get(), true), kJuly1);
    EXPECT_EQ(LocalToUTC(kJuly1 + 7200, nullptr, false), kJuly1 + 3600);

    for (const char* id : {"GMT", "Europe/Berlin", "America/Los_Angeles"}) {
        auto zone = Zone(id);
        // EndOfDay is the last second of the day and not the next midnight, so an ordinary day
        // spans 86399 and not 86400.
        EXPECT_EQ(EndOfDay(kJan5, zone.get()) - StartOfDay(kJan5, zone.get()), 86399) << id;
        EXPECT_EQ(EndOfDay(kJuly1, zone.get()) - StartOfDay(kJuly1, zone.get()), 86399) << id;
    }
    EXPECT_EQ(StartOfDay(kJan5, nullptr), kJan5Midnight - 3600);
    auto gmt = Zone("GMT");
    EXPECT_EQ(StartOfDay(kJan5, gmt.get()), kJan5Midnight);
    // 2015-03-29 in Berlin has 23 hours.
    int64_t springForward = 1427626800;  // 2015-03-29 11:00:00 UTC
    // Clocks skip an hour that day, leaving 82799 seconds between its first and last second.
    // Adding a fixed 86399 to the start would land in the next day.
    EXPECT_EQ(EndOfDay(springForward, berlin.get()) - StartOfDay(springForward, berlin.get()), 86399 - 3600);
}

TEST(UserLocaleDates, RoundTripOfAnOldDate)
{
    DefaultZone fixed("Europe/Berlin");
    std::string text = FormatUserLocaleDate(kJan5);
    ASSERT_FALSE(text.empty());
    // Widens byte by byte, which is right only while the user's style writes plain ASCII.
    std::u16string wide(text.begin(), text.end());
    int64_t parsed = ParseUserLocaleDate(wide);
    // Short styles may carry a two-digit year; the day is what must survive.
    EXPECT_EQ(StartOfDay(parsed, nullptr), kJan5Midnight - 3600) << text;
    EXPECT_EQ(ParseUserLocaleDate(u"no date here"), 0);
}

// ISO dates are read whatever the user's style, as the start of that day in the default zone;
// a text that only begins like a date, or a day the month lacks, is no date.
TEST(UserLocaleDates, ISODatesAndOnlyWholeTextsAreRead)
{
    DefaultZone fixed("Europe/Berlin");
    const int64_t june1 = 1559340000;  // 2019-06-01 00:00 in Berlin (22:00 UTC the day before)
    // One-digit months and days and surrounding spaces are allowed, but the year needs four
    // digits. 30 February must not roll over into March, and the second hyphen in "2019--06-01"
    // must not pass as a minus sign.
    struct Case {
        std::u16string text;
        int64_t expected;
    };
    for (const Case& c : {Case {u"2019-06-01", june1}, Case {u"2019-6-1", june1}, Case {u" 2019-06-01 ", june1},
                          Case {u"2019-02-30", 0}, Case {u"2019-13-01", 0}, Case {u"2019-06-01x", 0},
                          Case {u"19-06-01", 0}, Case {u"2019-06", 0}, Case {u"2019--06-01", 0}}) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ParseUserLocaleDate(c.text), c.expected);
    }
    // The user's own style still reads, and only as a whole.
    const std::string text = FormatUserLocaleDate(kJan5);
    const std::u16string wide(text.begin(), text.end());
    EXPECT_EQ(StartOfDay(ParseUserLocaleDate(wide), nullptr), kJan5Midnight - 3600) << text;
    EXPECT_EQ(ParseUserLocaleDate(wide + u" and more"), 0) << text;
    // The style's words for the near days read back as their days.
    const int64_t now = std::time(nullptr);
    for (int64_t day : {-1, 0, 1}) {
        const std::string near = FormatUserLocaleDate(now + day * 86400);
        SCOPED_TRACE(near);
        const int64_t parsed = ParseUserLocaleDate(std::u16string(near.begin(), near.end()));
        // Rules out a failed parse first; otherwise the next check would compare the day of
        // 1970-01-01 and hide the cause.
        ASSERT_NE(parsed, 0);
        EXPECT_EQ(StartOfDay(parsed, nullptr), StartOfDay(now + day * 86400, nullptr));
    }
}

TEST(DateFormats, CachedFormattersServeManyThreads)
{
    DefaultZone fixed("Europe/Berlin");
    auto gmt = Zone("GMT");
    std::vector<std::thread> threads;
    // One slot for each thread: a thread writes only its own element and the main thread reads
    // them after the joins, so the counts need no lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Steps of exactly 86400 s in GMT keep the clock at 15:04:05 while the date moves.
                // The expected time is therefore constant, and a thread that got the other
                // pattern's or zone's formatter shows up as a mismatch.
                int64_t time = kJan5 + 86400 * i;
                std::string date = FormatDateTime(time, t % 2 ? "yyyyMMdd" : "HH:mm:ss", gmt.get());
                std::string expected = t % 2 ? ICal(time, gmt.get(), true) : "15:04:05";
                failures[t] += date != expected;
                failures[t] += ParseICalDateTime(ICal(time, gmt.get(), false), nullptr) != time;
                failures[t] += FormatRFC2822Date(time, nullptr).empty();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

TEST(MailDates, RFC2822ClockTimesAcrossCenturiesAndCalendarEdges)
{
    auto gmt = Zone("GMT");
    // The rows sit on calendar edges: 1600 and 2000 have a 29 February, while 1700 and 1900 do
    // not. Times just below zero must round down to the earlier second and day, and year 10000 is
    // written with five digits.
    struct Case {
        int64_t time;
        std::string rfc2822;
    } cases[] = {
        {-12212553600, "Sat, 01 Jan 1583 00:00:00 +0000"},
        {-12212553601, "Fri, 31 Dec 1582 23:59:59 +0000"},
        {-11670955200, "Tue, 29 Feb 1600 12:00:00 +0000"},
        {-8515238400, "Mon, 01 Mar 1700 00:00:00 +0000"},
        {-2203891201, "Wed, 28 Feb 1900 23:59:59 +0000"},
        {-1, "Wed, 31 Dec 1969 23:59:59 +0000"},
        {951804428, "Tue, 29 Feb 2000 06:07:08 +0000"},
        {2147483648, "Tue, 19 Jan 2038 03:14:08 +0000"},
        {253402300799, "Fri, 31 Dec 9999 23:59:59 +0000"},
        {253402300800, "Sat, 01 Jan 10000 00:00:00 +0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRFC2822Date(c.time, gmt.get()), c.rfc2822) << c.time;

    // Days from the Julian calendar's last centuries to past year 9999 reads as ICU's own
    // calendar writes it, whichever way the text is made.
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat reference(icu::UnicodeString("EEE, dd MMM yyyy HH:mm:ss"), icu::Locale("en_US"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    reference.setTimeZone(*gmt);
    int mismatches = 0;
    // The step is 997 days and 1:01:11, so weekday, date and clock all shift between samples,
    // about 3,100 in all. Stopping at five mismatches keeps a broken build's output readable.
    for (int64_t time = -15000000000; time < 254000000000 && mismatches < 5; time += 86400 * 997 + 3671) {
        icu::UnicodeString text;
        // UDate counts milliseconds, hence the factor of 1000.
        reference.format(static_cast<UDate>(time) * 1000.0, text);
        std::string expected;
        text.toUTF8String(expected);
        const std::string got = FormatRFC2822Date(time, gmt.get());
        if (got != expected + " +0000") {
            ++mismatches;
            ADD_FAILURE() << time << ": " << got << " != " << expected;
        }
    }
}

// The mbox date line, written by arithmetic inside the Gregorian years of four digits, reads as
// ICU's own formatter writes it in every zone, local mean times with seconds and the years around
// the Julian calendar and past 9999 included.
TEST(MailDates, MboxFromDatesAgreeWithTheFormatterInEveryZone)
{
    // Counted across all zones: once five mismatches are found, the sweeps of the remaining zones
    // end at once.
    int mismatches = 0;
    for (const char* name : {"GMT", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Europe/Amsterdam",
                             "America/Los_Angeles", "Pacific/Kiritimati"}) {
        auto zone = Zone(name);
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat reference(icu::UnicodeString("EEE MMM dd HH:mm:ss yyyy"), icu::Locale("en_US"), status);
        ASSERT_TRUE(U_SUCCESS(status));
        reference.setTimeZone(*zone);
        for (int64_t time = -15000000000; time < 254000000000 && mismatches < 5; time += 86400 * 331 + 3671) {
            icu::UnicodeString text;
            reference.format(static_cast<UDate>(time) * 1000.0, text);
            std::string expected;
            text.toUTF8String(expected);
            char buffer[64];
            EXPECT_TRUE(FormatMboxFromDate(time, buffer, sizeof buffer, zone.get()));
            if (buffer != expected) {
                ++mismatches;
                ADD_FAILURE() << name << " " << time << ": " << buffer << " != " << expected;
            }
        }
    }
    // Around a change to summer time, and in the default zone.
    DefaultZone berlin("Europe/Berlin");
    char buffer[64];
    // The first two rows are one second apart: 01:59:59 is followed by 03:00:00, as the hour from
    // 2 does not exist that day. -1 falls in 1970 in Berlin, so the year must come from local time
    // and not from UTC.
    for (const auto& [time, text] : std::vector<std::pair<int64_t, std::string>>{
             {1427590799, "Sun Mar 29 01:59:59 2015"}, {1427590800, "Sun Mar 29 03:00:00 2015"},
             {-1, "Thu Jan 01 00:59:59 1970"}}) {
        EXPECT_TRUE(FormatMboxFromDate(time, buffer, sizeof buffer, nullptr));
        EXPECT_EQ(std::string(buffer), text) << time;
    }
}

TEST(MailDates, DisplayDatesAgreeWithTheFormatterInEveryZone)
{
    int mismatches = 0;
    // Africa/Monrovia kept an offset with seconds until 1972, which only the formatter writes.
    for (const char* name : {"GMT", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe",
                             "Pacific/Chatham", "America/Los_Angeles", "Africa/Monrovia", "Pacific/Kiritimati"}) {
        auto zone = Zone(name);
        // Makes the null zone below mean the same zone as the explicit pointer, so one reference
        // text serves both.
        DefaultZone fixed(name);
        for (const bool withZone : {false, true}) {
            UErrorCode status = U_ZERO_ERROR;
            icu::SimpleDateFormat reference(
                icu::UnicodeString(withZone ? "EEE',' dd MMM yyyy hh':'mm a ZZZ" : "EEE',' dd MMM yyyy hh':'mm a"),
                icu::Locale("en_US"), status);
            ASSERT_TRUE(U_SUCCESS(status));
            reference.setTimeZone(*zone);
            // Every hour of the day comes round (midnight and noon among them), across the
            // calendar's reform and past year 9999.
            for (int64_t time = -15000000000; time < 254000000000 && mismatches < 5; time += 86400 * 2003 + 3671) {
                icu::UnicodeString text;
                reference.format(static_cast<UDate>(time) * 1000.0, text);
                // The length is passed because ICU does not promise a terminator after getBuffer's
                // text.
                const std::u16string expected(text.getBuffer(), static_cast<size_t>(text.length()));
                for (const icu::TimeZone* z : {static_cast<const icu::TimeZone*>(zone.get()),
                                               static_cast<const icu::TimeZone*>(nullptr)}) {
                    const std::u16string written = FormatDisplayDateTime(time, z, withZone);
                    if (written != expected) {
                        ++mismatches;
                        ADD_FAILURE() << name << " " << time << (z ? "" : " (default zone)") << ": "
                                      << std::string(written.begin(), written.end())
                                      << " != " << std::string(expected.begin(), expected.end());
                    }
                }
            }
        }
    }
    // Either side of a change to summer time, and the hours either side of noon and midnight.
    DefaultZone berlin("Europe/Berlin");
    // On the 12-hour clock the hour after 11:59 PM is 12 AM and the one after 11:59 AM is 12 PM;
    // hour modulo 12 alone would print 00. The offset also changes from +0100 to +0200 within one
    // second at the summer change.
    for (const auto& [time, text] : std::vector<std::pair<int64_t, std::u16string>>{
             {1427590799, u"Sun, 29 Mar 2015 01:59 AM +0100"}, {1427590800, u"Sun, 29 Mar 2015 03:00 AM +0200"},
             {1420412399, u"Sun, 04 Jan 2015 11:59 PM +0100"}, {1420412400, u"Mon, 05 Jan 2015 12:00 AM +0100"},
             {1420455599, u"Mon, 05 Jan 2015 11:59 AM +0100"}, {1420455600, u"Mon, 05 Jan 2015 12:00 PM +0100"}})
        EXPECT_EQ(FormatDisplayDateTime(time, nullptr, true), text) << time;
}
