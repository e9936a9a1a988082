#include "agents/spaces/SpaceNotifications.h"

#include <atomic>

#include "core/notify/NotificationTypeIds.h"

namespace VMRAppCommon {

#define VMR_SPACE_NOTIFICATION_TYPE(Class)                                                          \
    namespace {                                                                                    \
    std::atomic<int32_t> Class##Slot {0};                                                          \
    [[maybe_unused]] const int32_t Class##Assigned =                                               \
        DraveneMIMEEngineCommon::AllocateNotificationTypeId(Class##Slot);                          \
    }                                                                                              \
    int32_t Class::TypeId() { return DraveneMIMEEngineCommon::AllocateNotificationTypeId(Class##Slot); }

VMR_SPACE_NOTIFICATION_TYPE(NewSpaceNotification)
VMR_SPACE_NOTIFICATION_TYPE(SpaceUpdatedNotification)
VMR_SPACE_NOTIFICATION_TYPE(SpaceDeletedNotification)

#undef VMR_SPACE_NOTIFICATION_TYPE

}  // namespace VMRAppCommon
