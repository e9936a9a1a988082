// The schedule as the profile settings window edits it: a choice of automatic, manual or
// recurring, and for recurring an interval, a daily time or a weekly time on chosen days.
#pragma once

#include <memory>
#include <string>

#include "core/timer/ScheduleSpec.h"

namespace VMRAppCommon {

struct ProfileScheduleFields {
    // -1 no schedule (imports and archives), 0 automatic, 1 manual, 2 recurring.
    int backupSchedule = 0;
    // With backupSchedule 2: 0 interval, 1 daily, 2 weekly.
    int recurringMode = 0;
    // Minutes (interval).
    int scheduleInterval = 0;
    // Minutes after midnight (daily and weekly).
    int scheduleTime = 0;
    // Bit 0 Sunday ... bit 6 Saturday (weekly).
    int scheduleDays = 0;
};

// The fields of a profile of the given type with the stored schedule (nullptr: none). Only
// backup profiles (type 0) have a schedule; a kind the window does not know keeps the defaults.
ProfileScheduleFields ScheduleFieldsFrom(int profileType, const DraveneMIMEEngineCommon::ScheduleSpec* stored);

// The schedule to store; empty when the profile has none (backupSchedule -1). An interval of 0
// minutes becomes one minute.
std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> ScheduleSpecFrom(const ProfileScheduleFields& fields);

// A weekly schedule without a day never runs, while the window would say that backups are
// performed: such a schedule is refused with this text.
bool IsWeeklyWithoutDays(const ProfileScheduleFields& fields);
inline constexpr const char* kNoWeekdayMessage = "Please select at least one day for the weekly backup.";

// A recurring interval of 0 hours and 0 minutes, which would be stored as one minute and back up
// every minute without the user having asked for it: refused with this text.
bool IsIntervalOfNoLength(const ProfileScheduleFields& fields);
inline constexpr const char* kNoIntervalMessage =
    "Please enter an interval of at least one minute for the recurring backup.";

}  // namespace VMRAppCommon
