#include "ui/settings/ProfileScheduleFields.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::ScheduleSpec;

ProfileScheduleFields ScheduleFieldsFrom(int profileType, const ScheduleSpec* stored)
{
    ProfileScheduleFields fields;
    if (profileType != 0) {
        fields.backupSchedule = -1;
        return fields;
    }
    if (!stored)
        return fields;
    switch (stored->kind) {
    case DraveneMIMEEngineCommon::ScheduleAutomatic:
        fields.backupSchedule = 0;
        break;
    case DraveneMIMEEngineCommon::ScheduleManual:
        fields.backupSchedule = 1;
        break;
    case DraveneMIMEEngineCommon::ScheduleInterval:
        fields.backupSchedule = 2;
        fields.recurringMode = 0;
        fields.scheduleInterval = stored->seconds / 60;
        break;
    case DraveneMIMEEngineCommon::ScheduleDaily:
        fields.backupSchedule = 2;
        fields.recurringMode = 1;
        fields.scheduleTime = stored->seconds / 60;
        break;
    case DraveneMIMEEngineCommon::ScheduleWeekly:
        fields.backupSchedule = 2;
        fields.recurringMode = 2;
        fields.scheduleTime = stored->seconds / 60;
        fields.scheduleDays = stored->weekdays;
        break;
    default:
        break;
    }
    return fields;
}

std::shared_ptr<ScheduleSpec> ScheduleSpecFrom(const ProfileScheduleFields& fields)
{
    auto spec = std::make_shared<ScheduleSpec>();
    switch (fields.backupSchedule) {
    case 0:
        spec->kind = DraveneMIMEEngineCommon::ScheduleAutomatic;
        break;
    case 1:
        spec->kind = DraveneMIMEEngineCommon::ScheduleManual;
        break;
    case 2:
        spec->kind = DraveneMIMEEngineCommon::ScheduleInterval;
        if (fields.recurringMode == 0) {
            spec->seconds = fields.scheduleInterval == 0 ? 60 : fields.scheduleInterval * 60;
        } else if (fields.recurringMode == 1) {
            spec->kind = DraveneMIMEEngineCommon::ScheduleDaily;
            spec->seconds = fields.scheduleTime * 60;
        } else if (fields.recurringMode == 2) {
            spec->kind = DraveneMIMEEngineCommon::ScheduleWeekly;
            spec->seconds = fields.scheduleTime * 60;
            spec->weekdays = static_cast<uint8_t>(fields.scheduleDays & 0xFF);
        }
        break;
    default:
        return nullptr;
    }
    return spec;
}

bool IsIntervalOfNoLength(const ProfileScheduleFields& fields)
{
    return fields.backupSchedule == 2 && fields.recurringMode == 0 && fields.scheduleInterval <= 0;
}

bool IsWeeklyWithoutDays(const ProfileScheduleFields& fields)
{
    return fields.backupSchedule == 2 && fields.recurringMode == 2 && (fields.scheduleDays & 0x7F) == 0;
}

}  // namespace VMRAppCommon
