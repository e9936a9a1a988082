// Reading the AppointmentRecurrencePattern blob: the pattern, then the appointment's times and
// modified occurrences.
#include <string>

#include "converters/recurrence/AppointmentRecurrencePattern.h"
#include "converters/recurrence/RecurrenceBlobCursor.h"
#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The smallest ExceptionInfo record: three times and the flags.
constexpr size_t kSmallestExceptionInfo = 14;

// Fills the pattern in the order its fields lie in the blob and leaves the cursor on the byte
// after EndDate, where an appointment blob goes on. Nothing is tested between the reads: once one
// does not fit, the cursor gives zeros and empty lists for the rest, and the last line records it.
void ReadPattern(RecurrenceBlobCursor& cursor, RecurrencePatternStruct& pattern)
{
    pattern.ReaderVersion = cursor.Read<int16_t>();
    pattern.WriterVersion = cursor.Read<int16_t>();
    pattern.RecurFrequency = cursor.Read<uint16_t>();
    pattern.PatternType = cursor.Read<uint16_t>();
    pattern.CalendarType = cursor.Read<int16_t>();
    pattern.FirstDateTime = cursor.Read<uint32_t>();
    pattern.Period = cursor.Read<uint32_t>();
    pattern.SlidingFlag = cursor.Read<uint32_t>();
    // The type decides how many words follow SlidingFlag: one, two, or none for a type not listed.
    // The cases must match those in RecurrencePatternStructToBin, since a word too many or too few
    // shifts EndType and the fields after it by four bytes.
    switch (pattern.PatternType) {
    case kPatternTypeWeek:
    case kPatternTypeMonth:
    case kPatternTypeMonthEnd:
    case kPatternTypeHjMonth:
    case kPatternTypeHjMonthEnd:
        pattern.PatternTypeSpecific = cursor.Read<uint32_t>();
        break;
    case kPatternTypeMonthNth:
    case kPatternTypeHjMonthNth:
        pattern.PatternTypeSpecific = cursor.Read<uint32_t>();
        pattern.PatternTypeSpecificN = cursor.Read<uint32_t>();
        break;
    default:
        break;
    }
    pattern.EndType = cursor.Read<int32_t>();
    pattern.OccurrenceCount = cursor.Read<uint32_t>();
    pattern.FirstDOW = cursor.Read<uint32_t>();
    // Any number of dates the bytes hold: a series with many deleted occurrences is ordinary.
    pattern.DeletedInstanceCount = cursor.Read<uint32_t>();
    // A count the bytes cannot hold, say 1000 dates with 100 bytes left, gives an empty list and
    // spends the cursor, while the count field keeps the 1000. Loop over the list's own size, not
    // the count.
    pattern.DeletedInstanceDates = cursor.ReadDates(pattern.DeletedInstanceCount);
    pattern.ModifiedInstanceCount = cursor.Read<uint32_t>();
    pattern.ModifiedInstanceDates = cursor.ReadDates(pattern.ModifiedInstanceCount);
    pattern.StartDate = cursor.Read<uint32_t>();
    pattern.EndDate = cursor.Read<uint32_t>();
    // Covers the pattern alone: when a later part of an appointment blob fails, the outer Damaged
    // is set and this one stays false.
    pattern.Damaged = cursor.Spent();
}

// A text whose two lengths agree (the first counts a terminator the bytes do not hold). False
// when they contradict each other or the text overruns the bytes.
bool ReadCountedText(RecurrenceBlobCursor& cursor, uint16_t& length, uint16_t& length2,
                     std::string& text)
{
    length = cursor.Read<uint16_t>();
    length2 = cursor.Read<uint16_t>();
    // A spent cursor gives 0 for both lengths, which would pass for an empty text below, so this
    // test has to come first.
    if (cursor.Spent())
        return false;
    if (length2 == 0)
        return true;
    // The sum is an int and does not wrap, so a second length of 0xFFFF is refused and the longest
    // text is 0xFFFE bytes. "Lunch" is held as 6, 5 and its five bytes.
    if (length != length2 + 1)
        return false;
    text = cursor.ReadText(length2);
    return !cursor.Spent();
}

// Reads one record whose size follows from its own flags: 14 bytes with none set, 18 with the
// reminder delta alone. The record stores no total size, so after a failure the start of the next
// one is unknown and the caller gives up the whole list.
bool ReadExceptionInfo(RecurrenceBlobCursor& cursor, ExceptionInfoStruct& info)
{
    info.StartDateTime = cursor.Read<uint32_t>();
    info.EndDateTime = cursor.Read<uint32_t>();
    info.OriginalStartDate = cursor.Read<uint32_t>();
    info.OverrideFlags = cursor.Read<int16_t>();
    const uint16_t flags = static_cast<uint16_t>(info.OverrideFlags);
    // Contradicting lengths do not spend the cursor, so they must be reported at once; a plain
    // read that does not fit can wait for the test at the end.
    if ((flags & kOverrideSubject) != 0 &&
        !ReadCountedText(cursor, info.SubjectLength, info.SubjectLength2, info.Subject))
        return false;
    if ((flags & kOverrideMeetingType) != 0)
        info.MeetingType = cursor.Read<uint32_t>();
    if ((flags & kOverrideReminderDelta) != 0)
        info.ReminderDelta = cursor.Read<uint32_t>();
    if ((flags & kOverrideReminderSet) != 0)
        info.ReminderSet = cursor.Read<uint32_t>();
    if ((flags & kOverrideLocation) != 0 &&
        !ReadCountedText(cursor, info.LocationLength, info.LocationLength2, info.Location))
        return false;
    if ((flags & kOverrideBusyStatus) != 0)
        info.BusyStatus = cursor.Read<uint32_t>();
    if ((flags & kOverrideAttachment) != 0)
        info.Attachment = cursor.Read<uint32_t>();
    if ((flags & kOverrideSubType) != 0)
        info.SubType = cursor.Read<uint32_t>();
    if ((flags & kOverrideAppointmentColor) != 0)
        info.AppointmentColor = cursor.Read<uint32_t>();
    return !cursor.Spent();
}

// Reads the second record of an exception, which holds no flags of its own. `flags` must come from
// the ExceptionInfo at the same index and `writerVersion2` from the same blob, or fields are taken
// from the wrong bytes.
bool ReadExtendedException(RecurrenceBlobCursor& cursor, uint32_t writerVersion2, uint16_t flags,
                           ExtendedExceptionStruct& extended)
{
    if (writerVersion2 >= 0x3009) {
        extended.ChangeHighlightSize = cursor.Read<uint32_t>();
        extended.ChangeHighlightValue = cursor.Read<uint32_t>();
        // The size includes the four value bytes just read, so 10 leaves 6 reserved bytes. Without
        // the test a size below 4, such as the 0 of a spent cursor, would wrap to a huge count.
        if (extended.ChangeHighlightSize > 4)
            extended.ChangeHighlightReserved = cursor.ReadBytes(extended.ChangeHighlightSize - 4);
    }
    extended.ReservedBlockEE1Size = cursor.Read<uint32_t>();
    extended.ReservedBlockEE1 = cursor.ReadBytes(extended.ReservedBlockEE1Size);
    // The three times are there once, even when both flags are set; the same goes for the second
    // reserved block.
    if ((flags & (kOverrideSubject | kOverrideLocation)) != 0) {
        extended.StartDateTime = cursor.Read<uint32_t>();
        extended.EndDateTime = cursor.Read<uint32_t>();
        extended.OriginalStartDate = cursor.Read<uint32_t>();
    }
    if ((flags & kOverrideSubject) != 0) {
        extended.WideCharSubjectLength = cursor.Read<uint16_t>();
        // The length counts 16-bit units, not bytes: 5 takes 10 bytes.
        extended.WideCharSubject = cursor.ReadWideText(extended.WideCharSubjectLength);
    }
    if ((flags & kOverrideLocation) != 0) {
        extended.WideCharLocationLength = cursor.Read<uint16_t>();
        extended.WideCharLocation = cursor.ReadWideText(extended.WideCharLocationLength);
    }
    if ((flags & (kOverrideSubject | kOverrideLocation)) != 0) {
        extended.ReservedBlockEE2Size = cursor.Read<uint32_t>();
        extended.ReservedBlockEE2 = cursor.ReadBytes(extended.ReservedBlockEE2Size);
    }
    return !cursor.Spent();
}

// Clears the count and both lists together, so no half-read records remain, and stops the cursor,
// which makes the caller's later reads give nothing and its Damaged come out true. The pattern and
// times read before stay usable. `marker` serves the log line alone.
void DropExceptions(AppointmentRecurrencePatternStruct& result, RecurrenceBlobCursor& cursor,
                    const char* marker)
{
    DV_LOG(DraveneCommon::LogError,
           "%s ERROR: BinToAppointmentRecurrencePatternStruct - Unable to read exceptions%s\n",
           marker);
    result.ExceptionCount = 0;
    result.ExceptionInfo.clear();
    result.ExtendedException.clear();
    // Where the exception records end is unknown, so nothing after them can be found.
    cursor.Stop();
}

}  // namespace

// Reads a pattern that stands alone or heads a longer blob. With `consumed` the bytes after it are
// left to the caller; without it they are kept as TrailingData. Null data gives null, but data
// that is too short gives a struct with Damaged set, so test that as well as the pointer.
std::shared_ptr<RecurrencePatternStruct> BinToRecurrencePatternStruct(size_t length,
                                                                      const uint8_t* data,
                                                                      size_t* consumed)
{
    if (data == nullptr)
        return nullptr;
    auto pattern = std::make_shared<RecurrencePatternStruct>();
    RecurrenceBlobCursor cursor(data, length);
    ReadPattern(cursor, *pattern);
    if (consumed != nullptr) {
        *consumed = cursor.Position();
    } else if (!cursor.Spent()) {
        pattern->TrailingData = cursor.ReadBytes(cursor.Remaining());
        pattern->TrailingDataSize = pattern->TrailingData.size();
    }
    return pattern;
}

// Exceptions lie in two runs: the ExceptionInfo records, a reserved block, then the extended
// records, which need the flags from the first run. Data that is cut short still gives a result,
// holding what was read before the break, with Damaged set.
std::shared_ptr<AppointmentRecurrencePatternStruct> BinToAppointmentRecurrencePatternStruct(
    size_t length, const uint8_t* data)
{
    if (data == nullptr)
        return nullptr;
    auto result = std::make_shared<AppointmentRecurrencePatternStruct>();
    result->RecurrencePattern = std::make_shared<RecurrencePatternStruct>();
    RecurrenceBlobCursor cursor(data, length);
    ReadPattern(cursor, *result->RecurrencePattern);

    result->ReaderVersion2 = cursor.Read<uint32_t>();
    result->WriterVersion2 = cursor.Read<uint32_t>();
    result->StartTimeOffset = cursor.Read<uint32_t>();
    result->EndTimeOffset = cursor.Read<uint32_t>();
    result->ExceptionCount = cursor.Read<uint16_t>();

    // A copy, because DropExceptions zeroes the field: the tests below ask the field whether the
    // records survived, and the loops run on the copy.
    const uint16_t count = result->ExceptionCount;
    if (count != 0 && !cursor.Spent()) {
        // Tested before the list is resized, so a false count allocates nothing: 3 records need at
        // least 42 bytes, and with 40 left 40 / 14 gives 2.
        if (count > cursor.Remaining() / kSmallestExceptionInfo)
            DropExceptions(*result, cursor, " [Count Exceeded]");
        else if (count != result->RecurrencePattern->ModifiedInstanceCount)
            DropExceptions(*result, cursor, "");
    }
    if (result->ExceptionCount != 0 && !cursor.Spent()) {
        result->ExceptionInfo.resize(count);
        for (ExceptionInfoStruct& info : result->ExceptionInfo) {
            if (!ReadExceptionInfo(cursor, info)) {
                // This clears the list the loop is walking, so the loop must end right after it.
                DropExceptions(*result, cursor, " [Inconsistent Lengths]");
                break;
            }
        }
    }

    result->ReservedBlock1Size = cursor.Read<uint32_t>();
    result->ReservedBlock1 = cursor.ReadBytes(result->ReservedBlock1Size);

    // A blob that breaks off in ReservedBlock1 keeps its ExceptionInfo records but gets no
    // extended ones, so the two lists can differ in length.
    if (result->ExceptionCount != 0 && !cursor.Spent()) {
        result->ExtendedException.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const auto flags = static_cast<uint16_t>(result->ExceptionInfo[i].OverrideFlags);
            if (!ReadExtendedException(cursor, result->WriterVersion2, flags,
                                       result->ExtendedException[i])) {
                DropExceptions(*result, cursor, " [Inconsistent Lengths]");
                break;
            }
        }
    }

    result->ReservedBlock2Size = cursor.Read<uint32_t>();
    result->ReservedBlock2 = cursor.ReadBytes(result->ReservedBlock2Size);

    // Taking zero remaining bytes does not spend the cursor, so a blob that ends exactly here is
    // not marked as damaged.
    if (!cursor.Spent()) {
        result->TrailingData = cursor.ReadBytes(cursor.Remaining());
        result->TrailingDataSize = result->TrailingData.size();
    }
    result->Damaged = cursor.Spent();
    return result;
}

bool AppointmentRecurrencePatternStruct::operator==(const AppointmentRecurrencePatternStruct& other) const
{
    // Patterns are compared by content, not by pointer; two null ones are equal, a null and a set
    // one are not.
    const bool samePattern = RecurrencePattern == other.RecurrencePattern ||
                             (RecurrencePattern && other.RecurrencePattern &&
                              *RecurrencePattern == *other.RecurrencePattern);
    return samePattern && ReaderVersion2 == other.ReaderVersion2 &&
           WriterVersion2 == other.WriterVersion2 && StartTimeOffset == other.StartTimeOffset &&
           EndTimeOffset == other.EndTimeOffset && ExceptionCount == other.ExceptionCount &&
           ExceptionInfo == other.ExceptionInfo && ReservedBlock1Size == other.ReservedBlock1Size &&
           ReservedBlock1 == other.ReservedBlock1 && ExtendedException == other.ExtendedException &&
           ReservedBlock2Size == other.ReservedBlock2Size && ReservedBlock2 == other.ReservedBlock2 &&
           TrailingDataSize == other.TrailingDataSize && TrailingData == other.TrailingData &&
           Damaged == other.Damaged;
}

}  // namespace DraveneMIMEEngineCommon
