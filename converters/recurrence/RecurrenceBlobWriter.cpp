// Writing the AppointmentRecurrencePattern blob. Counts and sizes come from the lists and blocks
// themselves, never from the stored count fields, so the bytes can always be read back.
#include <algorithm>
#include <limits>

#include "converters/recurrence/AppointmentRecurrencePattern.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Appends the value's low sizeof(T) bytes, lowest first, as RecurrenceBlobCursor::Read takes them:
// 0x3009 as uint16_t gives 09 30, and -1 as int16_t gives FF FF. T sets the width in the blob, so
// callers name it rather than let it follow from the argument.
template <typename T>
void Put(std::vector<uint8_t>& out, T value)
{
    const auto bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Limits a size to what its count field can hold: 70000 items in a uint16_t give 65535, where a
// bare cast would give 4464. The caller must then write exactly that many items, or the reader
// loses its place.
template <typename T>
T CountOf(size_t size)
{
    return static_cast<T>(std::min<size_t>(size, std::numeric_limits<T>::max()));
}

// The size, then the bytes; an empty block is still four zero bytes, which the reader expects.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& block)
{
    const auto size = CountOf<uint32_t>(block.size());
    Put<uint32_t>(out, size);
    out.insert(out.end(), block.begin(), block.begin() + size);
}

void PutDates(std::vector<uint8_t>& out, const std::vector<uint32_t>& dates)
{
    const auto count = CountOf<uint32_t>(dates.size());
    Put<uint32_t>(out, count);
    for (uint32_t i = 0; i < count; ++i)
        Put<uint32_t>(out, dates[i]);
}

// The first length counts a terminator that is not written; an empty text keeps the lengths it
// was read with when they say so (0 and 0, or 1 and 0).
void PutCountedText(std::vector<uint8_t>& out, const std::string& text, uint16_t storedLength)
{
    // Stops at 0xFFFE so that size + 1 still fits the first length. "Lunch" gives 6, 5 and its
    // five bytes.
    const auto size = CountOf<uint16_t>(std::min<size_t>(text.size(), 0xFFFE));
    if (size == 0) {
        // A stored length above 1 belonged to a text since emptied: 9 becomes 1.
        Put<uint16_t>(out, storedLength <= 1 ? storedLength : 1);
        Put<uint16_t>(out, 0);
        return;
    }
    Put<uint16_t>(out, static_cast<uint16_t>(size + 1));
    Put<uint16_t>(out, size);
    out.insert(out.end(), text.begin(), text.begin() + size);
}

// The count is in 16-bit units and comes from the text, not from the stored length field.
void PutWideText(std::vector<uint8_t>& out, const std::u16string& text)
{
    const auto units = CountOf<uint16_t>(text.size());
    Put<uint16_t>(out, units);
    for (size_t i = 0; i < units; ++i)
        Put<uint16_t>(out, static_cast<uint16_t>(text[i]));
}

// Mirrors ReadExceptionInfo field by field; the order must stay the same in both, as nothing in
// the bytes names a field. The flags alone decide what is written: a value whose flag is clear is
// left out, and a set flag with an empty text still writes its two lengths.
void PutExceptionInfo(std::vector<uint8_t>& out, const ExceptionInfoStruct& info)
{
    Put<uint32_t>(out, info.StartDateTime);
    Put<uint32_t>(out, info.EndDateTime);
    Put<uint32_t>(out, info.OriginalStartDate);
    Put<int16_t>(out, info.OverrideFlags);
    const auto flags = static_cast<uint16_t>(info.OverrideFlags);
    if ((flags & kOverrideSubject) != 0)
        PutCountedText(out, info.Subject, info.SubjectLength);
    if ((flags & kOverrideMeetingType) != 0)
        Put<uint32_t>(out, info.MeetingType);
    if ((flags & kOverrideReminderDelta) != 0)
        Put<uint32_t>(out, info.ReminderDelta);
    if ((flags & kOverrideReminderSet) != 0)
        Put<uint32_t>(out, info.ReminderSet);
    if ((flags & kOverrideLocation) != 0)
        PutCountedText(out, info.Location, info.LocationLength);
    if ((flags & kOverrideBusyStatus) != 0)
        Put<uint32_t>(out, info.BusyStatus);
    if ((flags & kOverrideAttachment) != 0)
        Put<uint32_t>(out, info.Attachment);
    if ((flags & kOverrideSubType) != 0)
        Put<uint32_t>(out, info.SubType);
    if ((flags & kOverrideAppointmentColor) != 0)
        Put<uint32_t>(out, info.AppointmentColor);
}

// Mirrors ReadExtendedException. `flags` and `writerVersion2` must be the values written earlier
// into the same blob, because the reader goes by those to decide which fields are here.
void PutExtendedException(std::vector<uint8_t>& out, uint32_t writerVersion2, uint16_t flags,
                          const ExtendedExceptionStruct& extended)
{
    if (writerVersion2 >= 0x3009) {
        // The size counts the value, which is always there, and the reserved bytes after it.
        const size_t reserved = std::min<size_t>(extended.ChangeHighlightReserved.size(), 0xFFFFFFFB);
        // The limit on `reserved` keeps this sum within 32 bits: 0xFFFFFFFB + 4 is 0xFFFFFFFF.
        // With no reserved bytes the size is 4.
        Put<uint32_t>(out, static_cast<uint32_t>(reserved + 4));
        Put<uint32_t>(out, extended.ChangeHighlightValue);
        out.insert(out.end(), extended.ChangeHighlightReserved.begin(),
                   extended.ChangeHighlightReserved.begin() + reserved);
    }
    PutBlock(out, extended.ReservedBlockEE1);
    if ((flags & (kOverrideSubject | kOverrideLocation)) != 0) {
        Put<uint32_t>(out, extended.StartDateTime);
        Put<uint32_t>(out, extended.EndDateTime);
        Put<uint32_t>(out, extended.OriginalStartDate);
    }
    if ((flags & kOverrideSubject) != 0)
        PutWideText(out, extended.WideCharSubject);
    if ((flags & kOverrideLocation) != 0)
        PutWideText(out, extended.WideCharLocation);
    if ((flags & (kOverrideSubject | kOverrideLocation)) != 0)
        PutBlock(out, extended.ReservedBlockEE2);
}

}  // namespace

// Appends to `out` without clearing it, so the appointment writer can go on behind EndDate.
// TrailingData and Damaged are not written.
void RecurrencePatternStructToBin(const RecurrencePatternStruct& pattern, std::vector<uint8_t>& out)
{
    Put<int16_t>(out, pattern.ReaderVersion);
    Put<int16_t>(out, pattern.WriterVersion);
    Put<uint16_t>(out, pattern.RecurFrequency);
    Put<uint16_t>(out, pattern.PatternType);
    Put<int16_t>(out, pattern.CalendarType);
    Put<uint32_t>(out, pattern.FirstDateTime);
    Put<uint32_t>(out, pattern.Period);
    Put<uint32_t>(out, pattern.SlidingFlag);
    // The same types as in ReadPattern, with the same number of words; change both together.
    switch (pattern.PatternType) {
    case kPatternTypeWeek:
    case kPatternTypeMonth:
    case kPatternTypeMonthEnd:
    case kPatternTypeHjMonth:
    case kPatternTypeHjMonthEnd:
        Put<uint32_t>(out, pattern.PatternTypeSpecific);
        break;
    case kPatternTypeMonthNth:
    case kPatternTypeHjMonthNth:
        Put<uint32_t>(out, pattern.PatternTypeSpecific);
        Put<uint32_t>(out, pattern.PatternTypeSpecificN);
        break;
    default:
        break;
    }
    Put<int32_t>(out, pattern.EndType);
    Put<uint32_t>(out, pattern.OccurrenceCount);
    Put<uint32_t>(out, pattern.FirstDOW);
    PutDates(out, pattern.DeletedInstanceDates);
    PutDates(out, pattern.ModifiedInstanceDates);
    Put<uint32_t>(out, pattern.StartDate);
    Put<uint32_t>(out, pattern.EndDate);
}

// The reader drops all exceptions when their count differs from that of the modified dates, so the
// caller must keep ModifiedInstanceDates and ExceptionInfo equally long.
void AppointmentRecurrencePatternStructToBin(const AppointmentRecurrencePatternStruct& pattern,
                                             std::vector<uint8_t>& out)
{
    // A missing pattern is written as a default one, since the fields after it are found by
    // position.
    RecurrencePatternStructToBin(pattern.RecurrencePattern ? *pattern.RecurrencePattern
                                                           : RecurrencePatternStruct{},
                                 out);
    Put<uint32_t>(out, pattern.ReaderVersion2);
    Put<uint32_t>(out, pattern.WriterVersion2);
    Put<uint32_t>(out, pattern.StartTimeOffset);
    Put<uint32_t>(out, pattern.EndTimeOffset);
    // One count governs both loops below, so the two runs of records stay paired even when the
    // list is cut at 65535.
    const auto count = CountOf<uint16_t>(pattern.ExceptionInfo.size());
    Put<uint16_t>(out, count);
    for (size_t i = 0; i < count; ++i)
        PutExceptionInfo(out, pattern.ExceptionInfo[i]);
    PutBlock(out, pattern.ReservedBlock1);
    // One extended record per ExceptionInfo record, a blank one where the list is short.
    for (size_t i = 0; i < count; ++i) {
        // Taken from the ExceptionInfo record even where the extended one is blank, so its fields
        // are still there for the reader. With the subject flag alone and WriterVersion2 at
        // 0x3009, a blank record takes 8 + 4 + 12 + 2 + 4 = 30 bytes.
        const auto flags = static_cast<uint16_t>(pattern.ExceptionInfo[i].OverrideFlags);
        PutExtendedException(out, pattern.WriterVersion2, flags,
                             i < pattern.ExtendedException.size() ? pattern.ExtendedException[i]
                                                                  : ExtendedExceptionStruct{});
    }
    PutBlock(out, pattern.ReservedBlock2);
}

}  // namespace DraveneMIMEEngineCommon
