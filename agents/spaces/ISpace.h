// One storage space as the whole program sees it: the local disk, an FTP server or a cloud
// account, with its locations, provider, replication mode, flag word and health status.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/notify/IDVNotification.h"
#include "streams/fs/DVPath.h"

namespace VMRAppCommon {

// The fixed UID of the local-disk space.
extern const char* const kLocalDiskSpaceUID;

// Replication modes of a space or storage location.
enum ReplicationMode : int {
    ReplicationCloudOnly = 1,
    ReplicationLocalOnly = 2,
    ReplicationCloudAndLocal = 3,
};

// Health status as the drives report it.
enum SpaceStatus : int {
    SpaceReachable = 0,
    SpaceNeedsAuthorization = 1,
    SpaceFailed = 2,
};

// FLAGS bit 0: the space goes once nothing uses it.
constexpr uint64_t kSpaceDeleteWhenUnused = 0x1;

class ISpace : public DraveneMIMEEngineCommon::IDVNotificationSender, public std::enable_shared_from_this<ISpace> {
public:
    ~ISpace() override = default;
    // Makes sure the space's folders exist: 0, or 2 on failure.
    virtual int Initialize() = 0;
    virtual int Close() = 0;
    virtual std::u16string GetName() = 0;
    virtual std::string GetUID() = 0;
    virtual DVFileSystem::DVPath GetLocalDirLocation() = 0;
    virtual DVFileSystem::DVPath GetCloudLocation() = 0;
    virtual DVFileSystem::DVPath GetLocalLocation() = 0;
    // Where the space keeps its data.
    virtual DVFileSystem::DVPath GetLocation() = 0;
    // 0 local disk, 1 FTP, 2 Google Drive, 3 Dropbox, 4 OneDrive, 5 pCloud.
    virtual int GetCloudProvider() = 0;
    virtual int GetReplicationMode() = 0;
    virtual int GetStatus() = 0;
    // What the user is told of a failed status beyond that the server could not be reached (an
    // FTP server whose certificate could not be verified); empty when nothing more is known.
    virtual std::string GetFailureText() { return {}; }
    virtual uint64_t GetFlags() = 0;
    virtual int SetStatus(int status) = 0;
    virtual void SetName(const std::u16string& name) = 0;
    virtual void SetUID(const std::string& uid) = 0;
};

}  // namespace VMRAppCommon
