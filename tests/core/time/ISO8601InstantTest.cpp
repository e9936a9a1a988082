#include "core/time/ISO8601Instant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace

// The plain form is read a word at a time; a blank before it leaves the text to the reading of
// every other form, which must agree wherever the quick one answers. Each byte of each sample is
// replaced by every other byte value, so that a separator, a digit or the end out of place in any
// position reads as the general reading has it.
TEST(ISO8601Instant, PlainFormReadsAsTheGeneralFormByteForByte)
{
    const char* samples[] = {"2021-03-04T05:06:07", "2021-03-04T05:06:07Z", "1999-12-31T23:59:60z",
                             "2024-02-29T00:00:00", "2023-02-28T12:34:56Z", "0000-01-01T00:00:00"};
    int plain = 0;
    for (const char* sample : samples) {
        for (size_t at = 0; at < std::strlen(sample); ++at) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string text = sample;
                text[at] = static_cast<char>(byte);
                const Reading quick = Read(text);
                EXPECT_EQ(quick, Read(" " + text)) << text;
                plain += quick.read;
            }
        }
    }
    // Digits for digits and 'z' for 'Z' still read: the table is not all refusals.
    EXPECT_GT(plain, 600);
}
