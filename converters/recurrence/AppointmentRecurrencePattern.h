// The in-memory recurrence of an appointment, field for field the AppointmentRecurrencePattern
// blob of Outlook ([MS-OXOCAL]), and its reader and writer. Dates are minutes since 1601 in the
// appointment's wall-clock time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

inline constexpr uint16_t kRecurFrequencyDaily = 0x200A;
inline constexpr uint16_t kRecurFrequencyWeekly = 0x200B;
inline constexpr uint16_t kRecurFrequencyMonthly = 0x200C;
inline constexpr uint16_t kRecurFrequencyYearly = 0x200D;

inline constexpr uint16_t kPatternTypeDay = 0x0000;
inline constexpr uint16_t kPatternTypeWeek = 0x0001;
inline constexpr uint16_t kPatternTypeMonth = 0x0002;
inline constexpr uint16_t kPatternTypeMonthNth = 0x0003;
inline constexpr uint16_t kPatternTypeMonthEnd = 0x0004;
inline constexpr uint16_t kPatternTypeHjMonth = 0x000A;
inline constexpr uint16_t kPatternTypeHjMonthNth = 0x000B;
inline constexpr uint16_t kPatternTypeHjMonthEnd = 0x000C;

inline constexpr int32_t kEndTypeAfterDate = 0x2021;
inline constexpr int32_t kEndTypeAfterCount = 0x2022;
inline constexpr int32_t kEndTypeNever = 0x2023;
// EndDate of a series that never ends (31 Dec 4500 23:59).
inline constexpr uint32_t kNeverEndingEndDate = 0x5AE980DF;

// iCalendar's day codes by Outlook's day index (0 Sunday to 6 Saturday).
inline constexpr const char* kRecurrenceDayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

inline constexpr uint16_t kOverrideSubject = 0x0001;
inline constexpr uint16_t kOverrideMeetingType = 0x0002;
inline constexpr uint16_t kOverrideReminderDelta = 0x0004;
inline constexpr uint16_t kOverrideReminderSet = 0x0008;
inline constexpr uint16_t kOverrideLocation = 0x0010;
inline constexpr uint16_t kOverrideBusyStatus = 0x0020;
inline constexpr uint16_t kOverrideAttachment = 0x0040;
inline constexpr uint16_t kOverrideSubType = 0x0080;
inline constexpr uint16_t kOverrideAppointmentColor = 0x0100;

struct RecurrencePatternStruct {
    int16_t ReaderVersion = 0;
    int16_t WriterVersion = 0;
    uint16_t RecurFrequency = 0;
    uint16_t PatternType = 0;
    int16_t CalendarType = 0;
    uint32_t FirstDateTime = 0;
    uint32_t Period = 0;
    uint32_t SlidingFlag = 0;
    uint32_t PatternTypeSpecific = 0;
    uint32_t PatternTypeSpecificN = 0;
    int32_t EndType = 0;
    uint32_t OccurrenceCount = 0;
    uint32_t FirstDOW = 0;
    uint32_t DeletedInstanceCount = 0;
    std::vector<uint32_t> DeletedInstanceDates;
    uint32_t ModifiedInstanceCount = 0;
    std::vector<uint32_t> ModifiedInstanceDates;
    uint32_t StartDate = 0;
    uint32_t EndDate = 0;
    uint64_t TrailingDataSize = 0;
    std::vector<uint8_t> TrailingData;
    // Set by the reader when a field, list or block ran past the end of the bytes: what follows
    // it was not read (and stays 0 or empty) rather than read from the wrong place.
    bool Damaged = false;

    bool operator==(const RecurrencePatternStruct&) const = default;
};

struct ExceptionInfoStruct {
    uint32_t StartDateTime = 0;
    uint32_t EndDateTime = 0;
    uint32_t OriginalStartDate = 0;
    int16_t OverrideFlags = 0;
    uint16_t SubjectLength = 0;
    uint16_t SubjectLength2 = 0;
    std::string Subject;  // 8-bit text, kept as bytes
    uint32_t MeetingType = 0;
    uint32_t ReminderDelta = 0;
    uint32_t ReminderSet = 0;
    uint16_t LocationLength = 0;
    uint16_t LocationLength2 = 0;
    std::string Location;
    uint32_t BusyStatus = 0;
    uint32_t Attachment = 0;
    uint32_t SubType = 0;
    uint32_t AppointmentColor = 0;

    bool operator==(const ExceptionInfoStruct&) const = default;
};

struct ExtendedExceptionStruct {
    uint32_t ChangeHighlightSize = 0;
    uint32_t ChangeHighlightValue = 0;
    std::vector<uint8_t> ChangeHighlightReserved;
    uint32_t ReservedBlockEE1Size = 0;
    std::vector<uint8_t> ReservedBlockEE1;
    uint32_t StartDateTime = 0;
    uint32_t EndDateTime = 0;
    uint32_t OriginalStartDate = 0;
    uint16_t WideCharSubjectLength = 0;
    std::u16string WideCharSubject;
    uint16_t WideCharLocationLength = 0;
    std::u16string WideCharLocation;
    uint32_t ReservedBlockEE2Size = 0;
    std::vector<uint8_t> ReservedBlockEE2;

    bool operator==(const ExtendedExceptionStruct&) const = default;
};

struct AppointmentRecurrencePatternStruct {
    std::shared_ptr<RecurrencePatternStruct> RecurrencePattern;
    uint32_t ReaderVersion2 = 0;
    uint32_t WriterVersion2 = 0;
    uint32_t StartTimeOffset = 0;
    uint32_t EndTimeOffset = 0;
    uint16_t ExceptionCount = 0;
    std::vector<ExceptionInfoStruct> ExceptionInfo;
    uint32_t ReservedBlock1Size = 0;
    std::vector<uint8_t> ReservedBlock1;
    std::vector<ExtendedExceptionStruct> ExtendedException;
    uint32_t ReservedBlock2Size = 0;
    std::vector<uint8_t> ReservedBlock2;
    uint64_t TrailingDataSize = 0;
    std::vector<uint8_t> TrailingData;
    // Set by the reader when the bytes ended early or the exception records contradicted their
    // own lengths (the exceptions are then dropped); the pattern's own flag is included.
    bool Damaged = false;

    // Field for field, the patterns compared by value.
    bool operator==(const AppointmentRecurrencePatternStruct& other) const;
};

// Reads a blob. Null for null data; otherwise never fails: what the bytes do not hold stays 0 or
// empty and marks the result damaged. No count or size in the bytes sizes an allocation beyond
// what the remaining bytes can hold.
std::shared_ptr<AppointmentRecurrencePatternStruct> BinToAppointmentRecurrencePatternStruct(
    size_t length, const uint8_t* data);

// Reads the pattern part alone. With `consumed` given it receives the number of bytes read and
// the bytes after EndDate are left alone; without it they become TrailingData.
std::shared_ptr<RecurrencePatternStruct> BinToRecurrencePatternStruct(size_t length,
                                                                      const uint8_t* data,
                                                                      size_t* consumed = nullptr);

// Append the blob to `out`. Every count and size written is taken from the list or block it
// describes (a 16-bit length from a text cut to 0xFFFF units), so the bytes always read back as
// the structure that wrote them. TrailingData is never written.
void AppointmentRecurrencePatternStructToBin(const AppointmentRecurrencePatternStruct& pattern,
                                             std::vector<uint8_t>& out);
void RecurrencePatternStructToBin(const RecurrencePatternStruct& pattern, std::vector<uint8_t>& out);

}  // namespace DraveneMIMEEngineCommon
