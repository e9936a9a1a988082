// Reads one line of an FTP LIST reply in the EPLF, Unix (with its NetWare and Macintosh
// variants), VMS or MS-DOS style. Name and id point into the line, which is not changed.
#pragma once

#include <cstdint>

namespace DraveneMIMEEngineCommon {

struct FTPListLineEntry {
    const char* name = nullptr;
    int32_t nameLength = 0;
    int32_t tryCWD = 0;   // 1: may be a folder
    int32_t tryRETR = 0;  // 1: may be a file
    int32_t sizeKind = 0; // 1: size in bytes
    int64_t size = 0;
    int32_t timeKind = 0; // 1 exact, 2 server wall clock to the minute, 3 date only
    int64_t time = 0;     // seconds since 1970 (wall clock counted as UTC for kinds 2 and 3)
    int32_t idKind = 0;
    const char* id = nullptr;
    int32_t idLength = 0;
};

// 1 when the line is a listing entry, 0 otherwise; the entry is cleared first either way.
int ParseFTPListLine(FTPListLineEntry* entry, const char* line, int32_t length);

// 0..11 for a three-letter month name in any case, else -1.
int FTPMonthIndex(const char* field, int32_t length);

// Seconds from 1970-01-01 to the day at 00:00, proleptic Gregorian; a month outside 0..11
// carries into the year.
int64_t FTPCalendarSeconds(int64_t year, int64_t month, int64_t day);

// The first year from last year on whose (month, day) lies less than 350 days before `now`
// (dates after now qualify); 0 when none of 100 years does.
int64_t FTPGuessYearTimeAt(int64_t month, int64_t day, int64_t now, int64_t currentYear);
int64_t FTPGuessYearTime(int64_t month, int64_t day);

// Offset between calendar seconds and the system clock (0 on common systems), and the current
// UTC year; both fixed at their first use.
int64_t FTPTimeBase();
int64_t FTPCurrentYear();

}  // namespace DraveneMIMEEngineCommon
