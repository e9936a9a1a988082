/*
 * Feeds single lines of FTP directory listings to the parser and compares the fields it fills in
 * with tables of expected values. One helper runs each table row and another computes the expected
 * times from the standard calendar, independently of the code under test. The later tests call the
 * month, calendar and year-guessing functions directly. Nothing here needs a server, and since the
 * year guess is given its present moment, no expected value depends on the day the tests run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "cloud/ftp/FTPListParser.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Days since 1 January 1970 times 86400, plus the time of day, all in UTC. Seconds(1970, 1, 2, 1,
// 30) is 86400 + 3600 + 1800 = 91800. Months count from 1 here, but from 0 in FTPCalendarSeconds
// and FTPGuessYearTimeAt.
int64_t Seconds(int y, unsigned m, unsigned d, int hh = 0, int mm = 0)
{
    using namespace std::chrono;
    // The type needs its full name, because the variable called day already hides it inside its
    // own initializer.
    const sys_days day = year_month_day{year{y}, month{m}, std::chrono::day{d}};
    return static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + hh * 3600 + mm * 60;
}

// One listing line with the result expected of it. When parsed is 0 the remaining fields are
// placeholders that Check doesn't look at.
struct ListCase {
    const char* line;
    int parsed;
    const char* name;
    int tryCWD;
    int tryRETR;
    int64_t size;   // -1: no size
    // In the tables, 1 goes with the m fact of an EPLF line, 2 with a date that has a clock time,
    // and 3 with a date alone.
    int timeKind;
    int64_t time;   // checked for kinds 1 and 3 and for full dates
};

// The name must be cut by its length: in "bin -> usr/bin" it is "bin", and no terminator follows
// it in the line.
std::string Name(const FTPListLineEntry& entry)
{
    return std::string(entry.name, static_cast<size_t>(entry.nameLength));
}

// ASSERT_EQ leaves just this helper, so a row that parses wrongly doesn't stop the rows after it.
void Check(const ListCase& c)
{
    FTPListLineEntry entry;
    const int32_t length = static_cast<int32_t>(std::strlen(c.line));
    ASSERT_EQ(ParseFTPListLine(&entry, c.line, length), c.parsed) << c.line;
    if (!c.parsed)
        return;
    EXPECT_EQ(Name(entry), c.name) << c.line;
    // The entry's name points into the line passed in rather than to a copy, so it must start and
    // end within that line and is valid no longer than the line is.
    EXPECT_GE(entry.name, c.line);
    EXPECT_LE(entry.name + entry.nameLength, c.line + length);
    EXPECT_EQ(entry.tryCWD, c.tryCWD) << c.line;
    EXPECT_EQ(entry.tryRETR, c.tryRETR) << c.line;
    if (c.size >= 0) {
        EXPECT_EQ(entry.sizeKind, 1) << c.line;
        EXPECT_EQ(entry.size, c.size) << c.line;
    } else {
        EXPECT_EQ(entry.sizeKind, 0) << c.line;
    }
    EXPECT_EQ(entry.timeKind, c.timeKind) << c.line;
    // Zero switches the comparison off. "Jan 29 03:26" names no year, so such a row has no fixed
    // moment to expect.
    if (c.time != 0) {
        EXPECT_EQ(entry.time, c.time) << c.line;
    }
}

}  // namespace

TEST(FTPListParser, UnixLinesAsVsftpdAndPyftpdlibWriteThem)
{
    // A symbolic link may lead to a file or a folder, so both tries are set for it; a device gets
    // neither. The size is the number just before the month, which for the device line "13,  2"
    // gives 2. In a link line the name ends before the arrow.
    const ListCase cases[] = {
        // vsftpd
        {"-rw-r--r--    1 1000     1000         1000 Jan 05  2021 data.bin", 1, "data.bin", 0, 1, 1000, 3, Seconds(2021, 1, 5)},
        {"drwxr-xr-x    2 1000     1000         4096 Apr 08  1994 sub dir", 1, "sub dir", 1, 0, 4096, 3, Seconds(1994, 4, 8)},
        // pyftpdlib
        {"-rw-r--r--   1 user     group          10 Mar 01  2020 a#b%c d.txt", 1, "a#b%c d.txt", 0, 1, 10, 3, Seconds(2020, 3, 1)},
        {"lrwxrwxrwx   1 root     root            7 Feb 02  2019 bin -> usr/bin", 1, "bin", 1, 1, 7, 3, Seconds(2019, 2, 2)},
        // the classic shapes
        {"-rw-r--r--   1 root     other        531 Jan 29 03:26 README", 1, "README", 0, 1, 531, 2, 0},
        {"dr-xr-xr-x   2 root     512 Apr  8  1994 etc", 1, "etc", 1, 0, 512, 3, Seconds(1994, 4, 8)},
        {"drwxrwxrwx               folder        2 May 10  1996 network", 1, "network", 1, 0, 2, 3, Seconds(1996, 5, 10)},
        {"d [R----F--] supervisor            512       Jan 16 18:53    login", 1, "login", 1, 0, 512, 2, 0},
        {"- [RWCEAFMS] rhesus             214059       Oct 20 15:27    cx.exe", 1, "cx.exe", 0, 1, 214059, 2, 0},
        {"-rw-r--r--   1 root     other        531 Jan 29 3:26 short", 1, "short", 0, 1, 531, 2, 0},
        {"crw-rw-rw-   1 root     other   13,  2 Jan 29  1999 null", 1, "null", 0, 0, 2, 3, Seconds(1999, 1, 29)},
        // a year field of three characters, too few fields, headings
        {"-rw-r--r--   1 root     other        531 Jan 29 326 README", 0, "", 0, 0, -1, 0, 0},
        {"-rw-r--r--   1 root     other        531 Jan", 0, "", 0, 0, -1, 0, 0},
        {"total 12", 0, "", 0, 0, -1, 0, 0},
        {"", 0, "", 0, 0, -1, 0, 0},
        {"d", 0, "", 0, 0, -1, 0, 0},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(FTPListParser, EPLFVMSAndDOSLines)
{
    const ListCase cases[] = {
        {"+i8388621.48594,m825718503,r,s280,\tdjb.html", 1, "djb.html", 0, 1, 280, 1, 825718503},
        {"+i8388621.50690,m824255907,/,\t514", 1, "514", 1, 0, -1, 1, 824255907},
        {"+/,r,s12,m1", 0 + 0, "", 0, 0, -1, 0, 0},  // no TAB
        {"MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)", 1, "MANUAL.TEX", 0, 1, -1, 2,
         Seconds(1996, 1, 29, 3, 33)},
        {"CORE.DIR;1      1  8-SEP-1996 16:09 [ANONYMOUS] (RWE,RWE,RE,RE)", 1, "CORE", 1, 0, -1, 2,
         Seconds(1996, 9, 8, 16, 9)},
        {"DATA.BIN;1  2/4  29-FOO-1996 03:33:12  [X]", 0, "", 0, 0, -1, 0, 0},
        {"Total of 1 file, 213/216 blocks.", 0, "", 0, 0, -1, 0, 0},
        {"07-18-00  10:16AM       <DIR>          pub", 1, "pub", 1, 0, -1, 2, Seconds(2000, 7, 18, 10, 16)},
        {"07-18-00  12:30AM       <DIR>          night", 1, "night", 1, 0, -1, 2, Seconds(2000, 7, 18, 0, 30)},
        {"07-18-00  12:30PM                 1234 noon.txt", 1, "noon.txt", 0, 1, 1234, 2, Seconds(2000, 7, 18, 12, 30)},
        {"04-27-99  09:09PM                  128 old file.txt", 1, "old file.txt", 0, 1, 128, 2,
         Seconds(1999, 4, 27, 21, 9)},
        // a 24-hour clock writes no AM or PM
        {"02-03-2021  17:05                  77 late.txt", 1, "late.txt", 0, 1, 77, 2, Seconds(2021, 2, 3, 17, 5)},
        {"07-18-00  10:16AM", 0, "", 0, 0, -1, 0, 0},
        {"07-18-00  10:16A", 0, "", 0, 0, -1, 0, 0},
        // MLSD lines are not a LIST style
        {"type=file;size=10;modify=20200101000000; a.txt", 0, "", 0, 0, -1, 0, 0},
    };
    for (const auto& c : cases)
        Check(c);
}

TEST(FTPListParser, HugeNumbersSaturate)
{
    // The size is far above 9223372036854775807, the largest int64_t, and must stop there instead
    // of wrapping to a small or negative number.
    const char* line = "-rw-r--r--   1 root     other  99999999999999999999999999 Jan 29  1999 big";
    FTPListLineEntry entry;
    ASSERT_EQ(ParseFTPListLine(&entry, line, static_cast<int32_t>(std::strlen(line))), 1);
    EXPECT_EQ(entry.size, INT64_MAX);
}

// An MS-DOS line whose date or time field holds more than 32 bits is no listing entry: its
// fields are refused before any arithmetic (an hour near the 64-bit maximum with PM overflowed).
TEST(FTPListParser, DOSDateAndTimeFieldsBeyond32BitsAreNoEntry)
{
    // The limit is the signed 32-bit maximum: 2147483648 as a day is refused, while 2147483647 as
    // an hour still parses. The time of that last row is 0 and so isn't compared.
    const ListCase cases[] = {
        {"07-18-00  99999999999999999999:16PM       <DIR>          pub", 0, "", 0, 0, -1, 0, 0},
        {"07-18-00  9223372036854775807:16PM                 12 a.txt", 0, "", 0, 0, -1, 0, 0},
        {"07-18-00  10:99999999999999999999AM       <DIR>          pub", 0, "", 0, 0, -1, 0, 0},
        {"99999999999999999999-18-00  10:16AM       <DIR>          pub", 0, "", 0, 0, -1, 0, 0},
        {"07-2147483648-00  10:16AM       <DIR>          pub", 0, "", 0, 0, -1, 0, 0},
        {"07-18-99999999999999999999  10:16AM       <DIR>          pub", 0, "", 0, 0, -1, 0, 0},
        // The widest fields that fit still give an entry.
        {"07-18-00  2147483647:16PM       <DIR>          wide", 1, "wide", 1, 0, -1, 2, 0},
    };
    for (const auto& c : cases)
        Check(c);
}

// Indexes run from 0 for January to 11 for December, and -1 means no month. The length counts too:
// "janu" begins like a month but has four characters.
TEST(FTPListParser, MonthNamesAnyCase)
{
    EXPECT_EQ(FTPMonthIndex("jan", 3), 0);
    EXPECT_EQ(FTPMonthIndex("DEC", 3), 11);
    EXPECT_EQ(FTPMonthIndex("sEp", 3), 8);
    EXPECT_EQ(FTPMonthIndex("janu", 4), -1);
    EXPECT_EQ(FTPMonthIndex("j@n", 3), -1);
}

TEST(FTPListParser, CalendarSecondsMatchTheStandardCalendar)
{
    using namespace std::chrono;
    // Days 1 and 28 exist in every month, and the step from a 28th to the next 1st depends on the
    // month's length, so wrong month lengths and leap years show up without trying each day.
    for (int y = 1601; y <= 9999; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            for (unsigned d : {1u, 28u}) {
                const sys_days day = year_month_day{year{y}, month{m}, std::chrono::day{d}};
                // ASSERT stops at the first mismatch; the loops make 8399 * 12 * 2 = 201576
                // comparisons, and an error in the formula could fail most of them.
                ASSERT_EQ(FTPCalendarSeconds(y, m - 1, d), static_cast<int64_t>(day.time_since_epoch().count()) * 86400)
                    << y << "-" << m << "-" << d;
            }
        }
    }
    // Leap days of the century rules.
    EXPECT_EQ(FTPCalendarSeconds(2000, 1, 29), Seconds(2000, 2, 29));
    // 1900 was no leap year, so 1 March (month 2) comes one day, 86400 seconds, after 28 February.
    EXPECT_EQ(FTPCalendarSeconds(1900, 2, 1) - FTPCalendarSeconds(1900, 1, 28), 86400);
    // A month past December carries into the year.
    EXPECT_EQ(FTPCalendarSeconds(2020, 12, 1), Seconds(2021, 1, 1));
}

// The month counts from 0, so (11, 31) is 31 December. The expected years put the turning point
// between 348 and 363 days back: a date 348 days ago keeps last year, and one 363 days ago moves
// to the current year, three days ahead.
TEST(FTPListParser, YearGuessAroundNewYear)
{
    // Now: 2 January 2025, 10:00 UTC.
    const int64_t now = Seconds(2025, 1, 2, 10);
    EXPECT_EQ(FTPGuessYearTimeAt(11, 31, now, 2025), Seconds(2024, 12, 31));  // last week: last year
    EXPECT_EQ(FTPGuessYearTimeAt(0, 1, now, 2025), Seconds(2025, 1, 1));      // yesterday
    EXPECT_EQ(FTPGuessYearTimeAt(0, 20, now, 2025), Seconds(2024, 1, 20));    // 348 days ago
    EXPECT_EQ(FTPGuessYearTimeAt(0, 5, now, 2025), Seconds(2025, 1, 5));      // 363 days ago is too far: this year
}
