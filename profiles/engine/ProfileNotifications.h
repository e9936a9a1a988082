// What a profile tells the rest of the program. The sender of each is the profile; the ones that
// name the profile hold it as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify/IDVNotification.h"
#include "profiles/engine/ProfileSyncStatus.h"

namespace DraveneMIMEEngineCommon {
class StorageLocation;
}

namespace VMRAppCommon {

class IVMRProfile;

// The base of the notifications that carry their profile.
class VMRProfileNotificationBase : public DraveneMIMEEngineCommon::IDVNotification {
public:
    explicit VMRProfileNotificationBase(const std::shared_ptr<IVMRProfile>& profile);
    std::shared_ptr<IVMRProfile> GetProfile() const { return profile_; }

private:
    std::shared_ptr<IVMRProfile> profile_;
};

#define VMR_PROFILE_NOTIFICATION_TYPE                                                                                 \
    static int32_t TypeId();                                                                                          \
    int GetNotificationType() override { return TypeId(); }

class VMRProfileErrorReportedNotification : public VMRProfileNotificationBase {
public:
    VMRProfileErrorReportedNotification(const std::shared_ptr<IVMRProfile>& profile, std::string errorId,
                                        int32_t reported)
        : VMRProfileNotificationBase(profile), errorId(std::move(errorId)), reported(reported) {}
    VMR_PROFILE_NOTIFICATION_TYPE
    const std::string errorId;
    // 1 raised, 0 cleared.
    const int32_t reported;
};

class VMRProfilePurgeEndNotification : public VMRProfileNotificationBase {
public:
    VMRProfilePurgeEndNotification(const std::shared_ptr<IVMRProfile>& profile, uint64_t count, int32_t result,
                                   int32_t storeRole, std::string storeUID)
        : VMRProfileNotificationBase(profile), count(count), result(result), storeRole(storeRole),
          storeUID(std::move(storeUID)) {}
    VMR_PROFILE_NOTIFICATION_TYPE
    const uint64_t count;
    const int32_t result;
    const int32_t storeRole;
    const std::string storeUID;
};

class VMRProfileStatsUpdatedNotification : public VMRProfileNotificationBase {
public:
    using VMRProfileNotificationBase::VMRProfileNotificationBase;
    VMR_PROFILE_NOTIFICATION_TYPE
};

class VMRProfileSyncEndNotification : public VMRProfileNotificationBase {
public:
    VMRProfileSyncEndNotification(const std::shared_ptr<IVMRProfile>& profile, ProfileSyncStatus status)
        : VMRProfileNotificationBase(profile), status(status) {}
    VMR_PROFILE_NOTIFICATION_TYPE
    const ProfileSyncStatus status;
};

class VMRProfileLocationStatusUpdateNotification : public VMRProfileNotificationBase {
public:
    VMRProfileLocationStatusUpdateNotification(const std::shared_ptr<IVMRProfile>& profile,
                                               std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location)
        : VMRProfileNotificationBase(profile), location(std::move(location)) {}
    VMR_PROFILE_NOTIFICATION_TYPE
    const std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location;
};

class VMRProfileNewFolderDetectedNotification : public VMRProfileNotificationBase {
public:
    using VMRProfileNotificationBase::VMRProfileNotificationBase;
    VMR_PROFILE_NOTIFICATION_TYPE
};

class VMRProfileSourceFolderHierarchySnapshotNotification : public VMRProfileNotificationBase {
public:
    VMRProfileSourceFolderHierarchySnapshotNotification(const std::shared_ptr<IVMRProfile>& profile,
                                                        std::shared_ptr<void> snapshot)
        : VMRProfileNotificationBase(profile), snapshot(std::move(snapshot)) {}
    VMR_PROFILE_NOTIFICATION_TYPE
    // The folder tree as the folder mapping took it; its type belongs to the mapping.
    const std::shared_ptr<void> snapshot;
};

class VMRProfileWillDeleteNotification : public VMRProfileNotificationBase {
public:
    using VMRProfileNotificationBase::VMRProfileNotificationBase;
    VMR_PROFILE_NOTIFICATION_TYPE
};

// A profile finished its set-up and joins the dashboard.
class NewVMRProfileNotification : public VMRProfileNotificationBase {
public:
    using VMRProfileNotificationBase::VMRProfileNotificationBase;
    VMR_PROFILE_NOTIFICATION_TYPE
};

#undef VMR_PROFILE_NOTIFICATION_TYPE

}  // namespace VMRAppCommon
