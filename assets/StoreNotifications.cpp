#include "assets/StoreNotifications.h"

#include <atomic>

#include "core/notify/NotificationTypeIds.h"

namespace DraveneMIMEEngineCommon {

DVStoreNotificationBase::DVStoreNotificationBase(const std::shared_ptr<IAssetStore>& store)
    : IDVNotification(store), store_(store)
{
}

#define VELMOOR_NOTIFICATION_TYPE_ID(Class)                                                        \
    namespace {                                                                                    \
    std::atomic<int32_t> Class##Slot {0};                                                          \
    [[maybe_unused]] const int32_t Class##Assigned = AllocateNotificationTypeId(Class##Slot);      \
    }                                                                                              \
    int32_t Class::TypeId() { return AllocateNotificationTypeId(Class##Slot); }

VELMOOR_NOTIFICATION_TYPE_ID(AssetStoreOpenNotification)
VELMOOR_NOTIFICATION_TYPE_ID(AssetStoreCloseNotification)
VELMOOR_NOTIFICATION_TYPE_ID(AssetStoreUpdateContentNotification)
VELMOOR_NOTIFICATION_TYPE_ID(AssetFolderCreateNotification)
VELMOOR_NOTIFICATION_TYPE_ID(AssetFolderDeleteNotification)
VELMOOR_NOTIFICATION_TYPE_ID(AssetFolderMoveNotification)
VELMOOR_NOTIFICATION_TYPE_ID(AssetFolderAttributeUpdateNotification)

}  // namespace DraveneMIMEEngineCommon
