/*
 * Checks the binary form of Outlook's recurrence structure in both directions: bytes are decoded
 * and compared field by field, and structures are encoded and compared byte by byte. The inputs
 * are published example blobs, copies of them with bytes cut off or overwritten at fixed offsets,
 * and blobs and structures built here. Numbers are little-endian, and each list stands behind its
 * own count, so a wrong count shifts or ends what follows. The damage tests therefore look at what
 * is kept before the fault, what is left empty after it and whether the result is marked damaged
 * or logged.
 */
#include <gtest/gtest.h>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::FromHex;

namespace {

// Decodes a byte vector. The data pointer of an empty vector may be null, and the decoder answers
// null data with no pattern at all, so an empty vector is passed as a valid address with length 0.
std::shared_ptr<AppointmentRecurrencePatternStruct> Read(const std::vector<uint8_t>& bytes)
{
    static const uint8_t kEmpty = 0;
    return BinToAppointmentRecurrencePatternStruct(bytes.size(), bytes.empty() ? &kEmpty : bytes.data());
}

// Encodes a pattern into a fresh buffer, so that two results can be compared as whole vectors.
std::vector<uint8_t> Write(const AppointmentRecurrencePatternStruct& pattern)
{
    std::vector<uint8_t> out;
    AppointmentRecurrencePatternStructToBin(pattern, out);
    return out;
}

// Appends a value with its lowest byte first, whatever the byte order of the machine: 0x0CDC7E20
// becomes 20 7E DC 0C.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A daily pattern (no pattern-specific bytes) with the given deleted and modified dates, no
// exceptions, and `tail` bytes after the two reserved blocks.
std::vector<uint8_t> DailyBlob(const std::vector<uint32_t>& deleted, const std::vector<uint32_t>& modified)
{
    // These are 34 bytes, so the count of deleted dates starts at offset 34. The test of
    // impossible counts overwrites it there and depends on this length.
    std::vector<uint8_t> out = FromHex("043004300A2000000000A0050000E0100000000000002120000005000000"
                                       "00000000");
    Put32(out, static_cast<uint32_t>(deleted.size()));
    for (uint32_t date : deleted)
        Put32(out, date);
    Put32(out, static_cast<uint32_t>(modified.size()));
    for (uint32_t date : modified)
        Put32(out, date);
    Put32(out, 0x0CDC7E20);  // StartDate
    Put32(out, 0x0CDD1600);  // EndDate
    Put32(out, 0x3006);
    Put32(out, 0x3009);
    Put32(out, 480);
    Put32(out, 510);
    // The exception count has 16 bits, unlike the counts of the two date lists, so it is written
    // as two single bytes.
    out.push_back(0);  // ExceptionCount
    out.push_back(0);
    Put32(out, 0);  // ReservedBlock1Size
    Put32(out, 0);  // ReservedBlock2Size
    return out;
}

}  // namespace

TEST(RecurrenceBlob, PublishedExamplesDecodeToTheirFields)
{
    {
        auto weekly = Read(FromHex(VelmoorTest::kWeeklyBlob));
        ASSERT_TRUE(weekly);
        const RecurrencePatternStruct& p = *weekly->RecurrencePattern;
        EXPECT_EQ(p.ReaderVersion, 0x3004);
        EXPECT_EQ(p.WriterVersion, 0x3004);
        EXPECT_EQ(p.RecurFrequency, kRecurFrequencyWeekly);
        EXPECT_EQ(p.PatternType, kPatternTypeWeek);
        EXPECT_EQ(p.CalendarType, 0);
        // 0x21C0 is 8640 minutes, or six days. 1 January 1601 was a Monday, so this is the first
        // Sunday after it, in line with a FirstDOW of 0.
        EXPECT_EQ(p.FirstDateTime, 0x21C0u);
        EXPECT_EQ(p.Period, 1u);
        EXPECT_EQ(p.PatternTypeSpecific, 0x32u);  // Monday, Thursday, Friday
        EXPECT_EQ(p.EndType, kEndTypeAfterCount);
        // Three days a week for four weeks make the 12 occurrences. The end date lies 0x8CA0 =
        // 36000 minutes after the start date, which is 25 days: from a Monday to the Friday of the
        // fourth week.
        EXPECT_EQ(p.OccurrenceCount, 12u);
        EXPECT_EQ(p.FirstDOW, 0u);
        EXPECT_EQ(p.DeletedInstanceCount, 0u);
        EXPECT_EQ(p.ModifiedInstanceCount, 0u);
        EXPECT_EQ(p.StartDate, 0x0CBC2080u);
        EXPECT_EQ(p.EndDate, 0x0CBCAD20u);
        EXPECT_EQ(weekly->ReaderVersion2, 0x3006u);
        EXPECT_EQ(weekly->WriterVersion2, 0x3009u);
        EXPECT_EQ(weekly->StartTimeOffset, 600u);
        EXPECT_EQ(weekly->EndTimeOffset, 630u);
        EXPECT_EQ(weekly->ExceptionCount, 0u);
        EXPECT_FALSE(weekly->Damaged);
        EXPECT_EQ(weekly->TrailingDataSize, 0u);
    }
    {
        auto moved = Read(FromHex(VelmoorTest::kWeeklyWithExceptionBlob));
        ASSERT_TRUE(moved);
        const RecurrencePatternStruct& p = *moved->RecurrencePattern;
        // A moved occurrence stands in both lists: its original day is deleted, and the day it now
        // falls on is listed as modified. Here both are the same day, 21 days after the start
        // date.
        EXPECT_EQ(p.DeletedInstanceDates, std::vector<uint32_t>{0x0CBC96A0});
        EXPECT_EQ(p.ModifiedInstanceDates, std::vector<uint32_t>{0x0CBC96A0});
        ASSERT_EQ(moved->ExceptionCount, 1u);
        ASSERT_EQ(moved->ExceptionInfo.size(), 1u);
        const ExceptionInfoStruct& info = moved->ExceptionInfo[0];
        // The exception's times include the time of day, while the lists hold midnight. Less
        // 0x0CBC96A0 they give 660, 690 and 600 minutes: the occurrence runs from 11:00 to 11:30
        // and was due at 10:00.
        EXPECT_EQ(info.StartDateTime, 0x0CBC9934u);
        EXPECT_EQ(info.EndDateTime, 0x0CBC9952u);
        EXPECT_EQ(info.OriginalStartDate, 0x0CBC98F8u);
        EXPECT_EQ(info.OverrideFlags, kOverrideSubject | kOverrideLocation);
        // The first length is one more than the number of characters and the second is the number
        // itself: 34 and 33 for this subject, and 8 for a location of seven characters.
        EXPECT_EQ(info.SubjectLength, 0x22u);
        EXPECT_EQ(info.SubjectLength2, 0x21u);
        EXPECT_EQ(info.Subject, "Simple Recurrence with exceptions");
        EXPECT_EQ(info.LocationLength, 8u);
        EXPECT_EQ(info.Location, "34/4141");
        ASSERT_EQ(moved->ExtendedException.size(), 1u);
        const ExtendedExceptionStruct& extended = moved->ExtendedException[0];
        EXPECT_EQ(extended.ChangeHighlightSize, 4u);
        EXPECT_EQ(extended.StartDateTime, 0x0CBC9934u);
        EXPECT_EQ(extended.OriginalStartDate, 0x0CBC98F8u);
        // The extended part repeats the texts as UTF-16, next to the 8-bit ones in the exception
        // itself.
        EXPECT_EQ(extended.WideCharSubject, u"Simple Recurrence with exceptions");
        EXPECT_EQ(extended.WideCharLocation, u"34/4141");
        EXPECT_FALSE(moved->Damaged);
        EXPECT_EQ(moved->TrailingDataSize, 0u);
    }
    {
        auto daily = Read(FromHex(VelmoorTest::kDailyWithDeletionsBlob));
        const RecurrencePatternStruct& p = *daily->RecurrencePattern;
        EXPECT_EQ(p.RecurFrequency, kRecurFrequencyDaily);
        EXPECT_EQ(p.PatternType, kPatternTypeDay);
        EXPECT_EQ(p.Period, 4320u);  // three days in minutes
        EXPECT_EQ(p.EndType, kEndTypeAfterDate);
        // From the start date to the end date are 38880 minutes, or 27 days. Steps of three days
        // make nine intervals and so ten occurrences.
        EXPECT_EQ(p.OccurrenceCount, 10u);
        // The two dates lie 12 and 15 days after the start, which makes them the fifth and sixth
        // occurrences. They are still part of the count of ten.
        EXPECT_EQ(p.DeletedInstanceDates, (std::vector<uint32_t>{0x0CDCC1A0, 0x0CDCD280}));
        EXPECT_TRUE(p.ModifiedInstanceDates.empty());
        EXPECT_EQ(p.StartDate, 0x0CDC7E20u);
        EXPECT_EQ(p.EndDate, 0x0CDD1600u);
        EXPECT_EQ(daily->StartTimeOffset, 480u);
        EXPECT_EQ(daily->EndTimeOffset, 510u);
        EXPECT_FALSE(daily->Damaged);
    }
    {
        auto hebrew = Read(FromHex(VelmoorTest::kHebrewYearlyBlob));
        const RecurrencePatternStruct& p = *hebrew->RecurrencePattern;
        EXPECT_EQ(p.RecurFrequency, kRecurFrequencyYearly);
        EXPECT_EQ(p.PatternType, kPatternTypeMonth);
        EXPECT_EQ(p.CalendarType, 8);
        EXPECT_EQ(p.Period, 12u);
        EXPECT_EQ(p.PatternTypeSpecific, 3u);
        EXPECT_EQ(p.EndType, kEndTypeNever);
        EXPECT_EQ(p.EndDate, kNeverEndingEndDate);
        ASSERT_EQ(hebrew->ExceptionInfo.size(), 1u);
        EXPECT_EQ(hebrew->ExceptionInfo[0].ReminderDelta, 60u);
        EXPECT_EQ(hebrew->ExceptionInfo[0].BusyStatus, 1u);
        // This exception changes the reminder and the busy status and carries no subject of its
        // own, so the text stays empty.
        EXPECT_TRUE(hebrew->ExceptionInfo[0].Subject.empty());
        EXPECT_FALSE(hebrew->Damaged);
        EXPECT_EQ(hebrew->TrailingDataSize, 0u);
    }
}

TEST(RecurrenceBlob, PublishedExamplesReencodeByteForByte)
{
    for (const char* hex : {VelmoorTest::kWeeklyBlob, VelmoorTest::kWeeklyWithExceptionBlob,
                            VelmoorTest::kDailyWithDeletionsBlob, VelmoorTest::kHebrewYearlyBlob}) {
        const std::vector<uint8_t> bytes = FromHex(hex);
        auto pattern = Read(bytes);
        ASSERT_TRUE(pattern);
        EXPECT_EQ(Write(*pattern), bytes) << hex;
        // The pattern part alone ends where the appointment's fields begin.
        size_t consumed = 0;
        // With the third argument the decoder reports how many bytes the pattern took and keeps
        // none of the rest. The appointment's own fields begin at that offset.
        auto alone = BinToRecurrencePatternStruct(bytes.size(), bytes.data(), &consumed);
        std::vector<uint8_t> part;
        RecurrencePatternStructToBin(*alone, part);
        EXPECT_EQ(part.size(), consumed);
        // The part has to equal the front of the blob, so the comparison runs over the length of
        // the part and not of the whole blob.
        EXPECT_TRUE(std::equal(part.begin(), part.end(), bytes.begin()));
        EXPECT_TRUE(alone->TrailingData.empty());
        // Without the output the rest of the blob is kept as the pattern's trailing bytes.
        auto withTail = BinToRecurrencePatternStruct(bytes.size(), bytes.data());
        EXPECT_EQ(withTail->TrailingDataSize, bytes.size() - consumed);
    }
}

TEST(RecurrenceBlob, NullDataGivesNoPatternAndEmptyDataAZeroOne)
{
    // Null data gives no pattern even when the length says 10, so the pointer counts before the
    // length does.
    EXPECT_EQ(BinToAppointmentRecurrencePatternStruct(10, nullptr), nullptr);
    EXPECT_EQ(BinToRecurrencePatternStruct(10, nullptr), nullptr);
    VelmoorTest::LogCapture log(DraveneCommon::LogVerbose);
    auto empty = Read({});
    // Empty data is a different case from null: it gives a pattern whose fields are zero, and
    // nothing is logged for it.
    ASSERT_TRUE(empty && empty->RecurrencePattern);
    EXPECT_EQ(empty->RecurrencePattern->RecurFrequency, 0u);
    EXPECT_EQ(empty->ExceptionCount, 0u);
    EXPECT_EQ(log.Text(), "");
}

// Every prefix of a blob with an exception reads without a fault; the fields before the cut are
// those of the whole blob and nothing after the cut is invented.
TEST(RecurrenceBlob, EveryTruncationReadsSafely)
{
    const std::vector<uint8_t> whole = FromHex(VelmoorTest::kWeeklyWithExceptionBlob);
    auto full = Read(whole);
    VelmoorTest::LogCapture log;
    // The loop stops one byte short of the whole blob, so each cut, the empty one included, lacks
    // something and has to be marked damaged. The complete blob is checked after the loop.
    for (size_t length = 0; length < whole.size(); ++length) {
        auto cut = Read(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        ASSERT_TRUE(cut) << length;
        EXPECT_TRUE(cut->Damaged) << length;
        // The two 16-bit versions come first, so the frequency takes bytes 4 and 5 and is complete
        // from a length of 6 on.
        if (length >= 6) {
            EXPECT_EQ(cut->RecurrencePattern->RecurFrequency, kRecurFrequencyWeekly);
        }
        // Five 16-bit fields take 10 bytes and FirstDateTime the next four. With 10 to 13 bytes it
        // is cut in the middle and has to stay 0, not take a value from the bytes that are there.
        if (length < 14) {
            EXPECT_EQ(cut->RecurrencePattern->FirstDateTime, 0u) << length;
        }
        EXPECT_LE(cut->ExceptionInfo.size(), 1u);
        EXPECT_TRUE(cut->TrailingData.empty());
        // What the cut blob holds writes and reads back the same.
        const std::vector<uint8_t> again = Write(*cut);
        auto reread = Read(again);
        EXPECT_FALSE(reread->Damaged) << length;
        EXPECT_EQ(Write(*reread), again) << length;
    }
    EXPECT_FALSE(full->Damaged);
}

// Long lists of deleted and modified dates are ordinary (a daily series with many cancelled
// days); they are read whatever their count, and a count the bytes cannot hold allocates nothing.
TEST(RecurrenceBlob, LongDateListsRoundTripAndImpossibleCountsAreDamage)
{
    // The counts lie on both sides of 500 and well past it, to show that the length of a list
    // alone is no reason to drop it.
    for (uint32_t count : {499u, 500u, 501u, 1000u}) {
        std::vector<uint32_t> deleted, modified;
        for (uint32_t i = 0; i < count; ++i)
            deleted.push_back(0x0CDC7E20 + 1440 * i);
        // Every second deleted date is also a modified one, so 499 deleted dates come with 250
        // modified ones. The blob's exception count is 0 all the same, and that difference is not
        // treated as damage.
        for (uint32_t i = 0; i < count; i += 2)
            modified.push_back(deleted[i]);
        const std::vector<uint8_t> bytes = DailyBlob(deleted, modified);
        auto pattern = Read(bytes);
        EXPECT_FALSE(pattern->Damaged) << count;
        EXPECT_EQ(pattern->RecurrencePattern->DeletedInstanceCount, count);
        EXPECT_EQ(pattern->RecurrencePattern->DeletedInstanceDates, deleted);
        EXPECT_EQ(pattern->RecurrencePattern->ModifiedInstanceDates, modified);
        EXPECT_EQ(pattern->RecurrencePattern->StartDate, 0x0CDC7E20u) << count;
        EXPECT_EQ(pattern->StartTimeOffset, 480u) << count;
        EXPECT_EQ(Write(*pattern), bytes) << count;
    }
    // A count far beyond the bytes: no list, no later field, the blob marked damaged.
    std::vector<uint8_t> bytes = DailyBlob({1, 2, 3}, {});
    const size_t countAt = 34;  // the pattern's fixed part, EndType, OccurrenceCount, FirstDOW
    // The blob has 88 bytes, and 500 dates alone would need 2000. 0x40000000 dates of four bytes
    // make 2^32 bytes, which is 0 in 32-bit arithmetic, so a size check done in 32 bits would let
    // that count through.
    for (uint32_t claimed : {500u, 0x40000000u, 0xFFFFFFFFu}) {
        for (int i = 0; i < 4; ++i)
            bytes[countAt + i] = static_cast<uint8_t>(claimed >> (8 * i));
        auto pattern = Read(bytes);
        EXPECT_TRUE(pattern->Damaged) << claimed;
        EXPECT_TRUE(pattern->RecurrencePattern->DeletedInstanceDates.empty());
        // Once the list cannot be read, the position of the fields behind it is unknown. They keep
        // their zeros and are not filled from the wrong bytes.
        EXPECT_EQ(pattern->RecurrencePattern->StartDate, 0u) << claimed;
        EXPECT_EQ(pattern->StartTimeOffset, 0u) << claimed;
    }
}

TEST(RecurrenceBlob, ExceptionCountsThatDisagreeAreLoggedAndDropped)
{
    // The blob has one modified date and one exception. A count of 2 contradicts the modified
    // dates, while 600 exceptions would need at least 14 bytes each for their times and flags,
    // 8400 in all.
    struct Case {
        uint16_t count;
        const char* marker;
    } cases[] = {
        {2, "Unable to read exceptions\n"},                 // differs from ModifiedInstanceCount
        {600, "Unable to read exceptions [Count Exceeded]\n"},  // more than the bytes can hold
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = FromHex(VelmoorTest::kWeeklyWithExceptionBlob);
        // The weekly pattern takes 62 bytes with its one deleted and one modified date. Two
        // versions and two time offsets of four bytes each follow, so the exception count is at 62
        // + 16 = 78 and the first exception at 80.
        const size_t countAt = 78;
        bytes[countAt] = static_cast<uint8_t>(c.count);
        bytes[countAt + 1] = static_cast<uint8_t>(c.count >> 8);
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        auto pattern = Read(bytes);
        // The count is set to 0 along with the lists, so the structure agrees with itself and can
        // be encoded again.
        EXPECT_EQ(pattern->ExceptionCount, 0u);
        EXPECT_TRUE(pattern->ExceptionInfo.empty());
        EXPECT_TRUE(pattern->ExtendedException.empty());
        EXPECT_TRUE(pattern->Damaged);
        EXPECT_EQ(log.Count(std::string("ERROR: BinToAppointmentRecurrencePatternStruct - ") + c.marker), 1u)
            << log.Text();
        // The recurrence itself is still there.
        EXPECT_EQ(pattern->RecurrencePattern->OccurrenceCount, 12u);
        EXPECT_EQ(pattern->StartTimeOffset, 600u);
    }
}

TEST(RecurrenceBlob, ContradictoryTextLengthsStopTheExceptions)
{
    // SubjectLength sits right after the exception's three times and flags.
    const size_t subjectLengthAt = 80 + 14;
    struct Case {
        uint16_t length, length2;
    } cases[] = {{0x21, 0x21}, {0x30, 0x21}, {0x22, 0x200}};
    // The first length must be the second plus one, as in 0x22 and 0x21. The cases break this with
    // equal lengths, with a first length that is too large and with a second one that is too
    // large.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = FromHex(VelmoorTest::kWeeklyWithExceptionBlob);
        bytes[subjectLengthAt] = static_cast<uint8_t>(c.length);
        bytes[subjectLengthAt + 1] = static_cast<uint8_t>(c.length >> 8);
        bytes[subjectLengthAt + 2] = static_cast<uint8_t>(c.length2);
        bytes[subjectLengthAt + 3] = static_cast<uint8_t>(c.length2 >> 8);
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        auto pattern = Read(bytes);
        EXPECT_EQ(pattern->ExceptionCount, 0u) << c.length;
        EXPECT_TRUE(pattern->ExceptionInfo.empty());
        // Where a bad exception ends is unknown, and so is where the blocks behind it begin. They
        // stay empty and are not read from a guessed position.
        EXPECT_TRUE(pattern->ReservedBlock1.empty());
        EXPECT_TRUE(pattern->TrailingData.empty());
        EXPECT_EQ(log.Count("Unable to read exceptions"), 1u);
    }
}

// The pattern-specific part is 4 or 8 bytes or none by PatternType; the change highlight is
// there from writer version 0x3009 on; blocks of any size that fit are kept, whatever their size.
TEST(RecurrenceBlob, BuiltStructuresRoundTrip)
{
    // The sizes 0xFFFF and 70000 lie on both sides of the 16-bit limit, which shows that a block's
    // size is kept in full. `patternBytes` is the length up to and including the pattern-specific
    // part: 22 bytes without one, 26 or 30 with it.
    struct Case {
        uint16_t patternType;
        uint32_t writerVersion2;
        size_t patternBytes;
        size_t blockSize;
    } cases[] = {
        {kPatternTypeDay, 0x3008, 22, 0},
        {kPatternTypeWeek, 0x3009, 26, 3},
        {kPatternTypeMonthNth, 0x3009, 30, 0xFFFF},
        {kPatternTypeMonthEnd, 0x3008, 26, 70000},
        {5, 0x3009, 22, 1},
        {kPatternTypeHjMonthNth, 0x3009, 30, 0},
    };
    for (const Case& c : cases) {
        AppointmentRecurrencePatternStruct built;
        built.RecurrencePattern = std::make_shared<RecurrencePatternStruct>();
        RecurrencePatternStruct& p = *built.RecurrencePattern;
        p.ReaderVersion = p.WriterVersion = 0x3004;
        p.RecurFrequency = kRecurFrequencyMonthly;
        p.PatternType = c.patternType;
        // A value set for a type that has no bytes for it would be lost on writing, and the
        // comparison at the end would fail.
        p.PatternTypeSpecific = (c.patternBytes > 22) ? 0x22 : 0;  // no bytes for it otherwise
        p.PatternTypeSpecificN = (c.patternBytes == 30) ? 5 : 0;
        p.EndType = kEndTypeAfterCount;
        p.OccurrenceCount = 7;
        p.DeletedInstanceDates = {100, 200};
        p.DeletedInstanceCount = 2;
        p.ModifiedInstanceDates = {200};
        p.ModifiedInstanceCount = 1;
        built.ReaderVersion2 = 0x3006;
        built.WriterVersion2 = c.writerVersion2;
        // The count matches the one modified date. Any other number above zero would make the
        // reader drop the exception.
        built.ExceptionCount = 1;
        ExceptionInfoStruct info;
        info.StartDateTime = 260;
        info.OriginalStartDate = 200;
        info.OverrideFlags = kOverrideSubject | kOverrideLocation | kOverrideAppointmentColor;
        info.Subject = "Moved";
        info.SubjectLength = 6;
        info.SubjectLength2 = 5;
        // An overridden location may be empty: its first length is then 0 + 1 = 1, and no text
        // follows.
        info.LocationLength = 1;
        info.AppointmentColor = 3;
        built.ExceptionInfo = {info};
        ExtendedExceptionStruct extended;
        // An older writer version has no bytes for the change highlight, so its size stays at the
        // default for the structures to match after reading.
        if (c.writerVersion2 >= 0x3009)
            extended.ChangeHighlightSize = 4;
        extended.StartDateTime = 260;
        extended.WideCharSubject = u"Moved \u00e9";
        // The length counts UTF-16 units without an extra one: the five letters, the space and the
        // accented letter make 7.
        extended.WideCharSubjectLength = 7;
        extended.ReservedBlockEE2 = std::vector<uint8_t>(c.blockSize, 0xEE);
        extended.ReservedBlockEE2Size = static_cast<uint32_t>(c.blockSize);
        built.ExtendedException = {extended};
        built.ReservedBlock1 = std::vector<uint8_t>(c.blockSize, 0x11);
        built.ReservedBlock1Size = static_cast<uint32_t>(c.blockSize);
        built.ReservedBlock2 = std::vector<uint8_t>(c.blockSize, 0x22);
        built.ReservedBlock2Size = static_cast<uint32_t>(c.blockSize);

        std::vector<uint8_t> part;
        RecurrencePatternStructToBin(p, part);
        // After the pattern-specific part come EndType, the occurrence count and FirstDOW (12
        // bytes), the deleted count with two dates (12), the modified count with one date (8) and
        // the start and end dates (8): 40 bytes in all.
        EXPECT_EQ(part.size(), c.patternBytes + 40) << c.patternType;
        const std::vector<uint8_t> bytes = Write(built);
        auto back = Read(bytes);
        // The parts are compared before the whole, so a failure names the part that differs. The
        // last comparison also takes in the fields outside them, such as the reserved blocks.
        EXPECT_EQ(*back->RecurrencePattern, p) << c.patternType;
        EXPECT_EQ(back->ExceptionInfo, built.ExceptionInfo) << c.patternType;
        EXPECT_EQ(back->ExtendedException, built.ExtendedException) << c.patternType;
        EXPECT_EQ(*back, built) << c.patternType;
    }
}
