#include "profiles/engine/ProfileNotifications.h"

#include <atomic>

#include "core/notify/NotificationTypeIds.h"
#include "profiles/engine/IVMRProfile.h"

namespace VMRAppCommon {

VMRProfileNotificationBase::VMRProfileNotificationBase(const std::shared_ptr<IVMRProfile>& profile)
    : IDVNotification(profile), profile_(profile)
{
}

// Each class takes its id at start-up, so ids never depend on which notification is posted first.
#define VMR_PROFILE_NOTIFICATION_ID(Class)                                                                           \
    namespace {                                                                                                      \
    std::atomic<int32_t> Class##Slot {0};                                                                            \
    [[maybe_unused]] const int32_t Class##Assigned =                                                                 \
        DraveneMIMEEngineCommon::AllocateNotificationTypeId(Class##Slot);                                            \
    }                                                                                                                \
    int32_t Class::TypeId() { return DraveneMIMEEngineCommon::AllocateNotificationTypeId(Class##Slot); }

VMR_PROFILE_NOTIFICATION_ID(VMRProfileErrorReportedNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfilePurgeEndNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfileStatsUpdatedNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfileSyncEndNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfileLocationStatusUpdateNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfileNewFolderDetectedNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfileSourceFolderHierarchySnapshotNotification)
VMR_PROFILE_NOTIFICATION_ID(VMRProfileWillDeleteNotification)
VMR_PROFILE_NOTIFICATION_ID(NewVMRProfileNotification)

#undef VMR_PROFILE_NOTIFICATION_ID

}  // namespace VMRAppCommon
