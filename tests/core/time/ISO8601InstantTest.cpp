#include "core/time/ISO8601Instant.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/time/BasicDateTime.h"

using Utilities::ParseISO8601Instant;

namespace {

struct Reading {
    bool read = false;
    int64_t seconds = 0;
    bool operator==(const Reading&) const = default;
};

Reading Read(const std::string& text)
{
    Reading reading;
    reading.read = ParseISO8601Instant(text.c_str(), text.size(), reading.seconds);
    int64_t again = 0;
    // The text alone, its length found, reads the same.
    EXPECT_EQ(ParseISO8601Instant(text.c_str(), again), reading.read) << text;
    if (reading.read) {
        EXPECT_EQ(again, reading.seconds) << text;
    }
    return reading;
}

// Each plain-form sample with each of its bytes replaced by every other byte value in turn.
template <class Check>
void ForEachOneByteChange(Check&& check)
{
    const char* samples[] = {"2021-03-04T05:06:07", "2021-03-04T05:06:07Z", "1999-12-31T23:59:60z",
                             "2024-02-29T00:00:00", "2023-02-28T12:34:56Z", "0000-01-01T00:00:00"};
    for (const char* sample : samples) {
        for (size_t at = 0; at < std::strlen(sample); ++at) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string text = sample;
                text[at] = static_cast<char>(byte);
                check(text);
            }
        }
    }
}

}  // namespace

// The plain form is read a word at a time; a blank before it leaves the text to the reading of
// every other form, which must agree wherever the quick one answers. Each byte of each sample is
// replaced by every other byte value, so that a separator, a digit or the end out of place in any
// position reads as the general reading has it.
TEST(ISO8601Instant, PlainFormReadsAsTheGeneralFormByteForByte)
{
    int plain = 0;
    ForEachOneByteChange([&plain](const std::string& text) {
        const Reading quick = Read(text);
        EXPECT_EQ(quick, Read(" " + text)) << text;
        plain += quick.read;
    });
    // Digits for digits and 'z' for 'Z' still read: the table is not all refusals.
    EXPECT_GT(plain, 600);
}

// The plain form written as iCalendar UTC, and as its day, from its digits: wherever the writer
// answers, its text is the instant's as read and written out again, and it answers for every plain
// text that reads; every other form is left to the reading.
TEST(ISO8601Instant, PlainFormWritesAsItsInstantInUTC)
{
    const auto written = [](const std::string& text) {
        char to[Utilities::kPlainFormAsBasicUTCLength];
        return Utilities::WritePlainFormAsBasicUTC(text.c_str(), text.size(), to)
                   ? std::string(to, sizeof to)
                   : std::string();
    };
    const auto reread = [](const std::string& text) {
        int64_t seconds = 0;
        if (!ParseISO8601Instant(text.c_str(), text.size(), seconds))
            return std::string();
        char to[Utilities::kBasicDateTimeLength];
        return std::string(to, Utilities::WriteBasicDateTime(to, seconds, false)) + "Z";
    };
    int plain = 0;
    ForEachOneByteChange([&](const std::string& text) {
        if (const std::string basic = written(text); !basic.empty()) {
            EXPECT_EQ(basic, reread(text)) << text;
            ++plain;
        }
    });
    // Every plain text of a sweep of dates and times: written where it reads, refused where not.
    for (const int year : {0, 1, 1969, 1970, 1999, 2000, 2024, 9999})
        for (int month = 1; month <= 12; ++month)
            for (const int day : {1, 28, 29, 30, 31})
                for (const char* time : {"00:00:00", "23:59:59", "23:59:60", "12:34:56"})
                    for (const char* end : {"", "Z", "z"}) {
                        char text[32];
                        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%s%s", year, month, day, time, end);
                        EXPECT_EQ(written(text), reread(text)) << text;
                        // Its day, as the instant's UTC day written with hyphens.
                        char day[Utilities::kPlainFormAsDateLength];
                        const std::string basic = reread(text);
                        EXPECT_EQ(Utilities::WritePlainFormAsDate(text, std::strlen(text), day), !basic.empty());
                        if (!basic.empty()) {
                            EXPECT_EQ(std::string(day, sizeof day),
                                      basic.substr(0, 4) + "-" + basic.substr(4, 2) + "-" + basic.substr(6, 2))
                                << text;
                        }
                    }
    EXPECT_GT(plain, 600);
    const std::pair<std::string, std::string> table[] = {
        {"1999-12-31T23:59:60z", "19991231T235959Z"}, {"0000-01-01T00:00:00", "00000101T000000Z"},
        {"2024-02-29T10:20:30Z", "20240229T102030Z"}, {"2023-02-29T10:20:30Z", ""},
        {"2021-03-04T05:06:07+01:00", ""},           {" 2021-03-04T05:06:07", ""},
        {"2021-03-04T05:06:07.5Z", ""},              {"2021-03-04 05:06:07", ""},
        {"2021-03-04", ""},                          {"", ""}};
    for (const auto& [text, basic] : table)
        EXPECT_EQ(written(text), basic) << text;
}
