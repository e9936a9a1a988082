/*
 * Holds one storage space's locations, provider and replication mode, and tells observers when its
 * health changes. The constructor settles where the data lives, Initialize then creates the
 * folders, and SetStatus, which drives call from their own threads, posts a notification only when
 * the status or the failure text differs from before. Posting uses shared_from_this, so a space
 * must be owned by a shared pointer before a status is reported to it.
 */
#include "agents/spaces/ClientSpace.h"

#include "assets/StorageLocation.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {
const char* const kLocalDiskSpaceUID = "com.orvane.space.localdisk";
}

namespace ClientSpaceLocal {

using DVFileSystem::DVPath;

namespace {
std::atomic<int32_t> clientSpaceSenderSlot {0};
[[maybe_unused]] const int32_t clientSpaceSenderAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(clientSpaceSenderSlot);

// An empty path alone is not an empty location: the local disk has file traits with the path "",
// and it counts as a real place.
bool IsEmptyLocation(const DVPath& location)
{
    return !location.traits && location.path.empty();
}
}  // namespace

int32_t ClientSpace::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(clientSpaceSenderSlot);
}

ClientSpace::ClientSpace(std::u16string name, std::string uid, DVPath cloudLocation, int replicationMode,
                         uint64_t flags)
    : name_(std::move(name)), uid_(std::move(uid)), replicationMode_(replicationMode), flags_(flags)
{
    if (IsEmptyLocation(cloudLocation)) {
        provider_ = DraveneMIMEEngineCommon::ProviderLocalDisk;
        localLocation_ = DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), u"");
        replicationMode_ = VMRAppCommon::ReplicationLocalOnly;
        return;
    }
    // The local location stays empty on this path, so exactly one of the two is set. Initialize
    // and GetLocation rely on that to pick the right one.
    cloudLocation_ = std::move(cloudLocation);
    if (cloudLocation_.traits && cloudLocation_.GetScheme() == DVFileSystem::Cloud) {
        auto traits = std::static_pointer_cast<DVFileSystem::DVPathTraitsCloud>(cloudLocation_.traits);
        // A cloud row whose provider builds no drive has no provider to tell.
        provider_ = traits->drive ? DraveneMIMEEngineCommon::GetCloudProvider(traits->drive->GetProviderType())
                                  : DraveneMIMEEngineCommon::ProviderLocalDisk;
    } else {
        provider_ = DraveneMIMEEngineCommon::ProviderFTP;
    }
}

int ClientSpace::Initialize()
{
    try {
        if (!IsEmptyLocation(localLocation_))
            DVFileSystem::CreateFolderTree(localLocation_);
        if (!IsEmptyLocation(cloudLocation_))
            DVFileSystem::CreateFolderTree(cloudLocation_);
    } catch (...) {
        // Folder creation reports failure by throwing; the first exception ends the work and
        // becomes the result 2.
        return 2;
    }
    return 0;
}

DVPath ClientSpace::GetLocation()
{
    return IsEmptyLocation(cloudLocation_) ? localLocation_ : cloudLocation_;
}

std::string ClientSpace::GetFailureText()
{
    if (status_.load() != VMRAppCommon::SpaceFailed)
        return {};
    return DVFileSystem::StorageFailureText(cloudLocation_.traits.get());
}

int ClientSpace::SetStatus(int status)
{
    // The exchange stores and compares in one step. If two threads both report 2 over a status of
    // 0, the first gets back 0 and the second 2, so only one of them sees a change.
    const bool changed = status_.exchange(status) != status;
    // The same failure for another reason (a server down a moment, then up with a certificate
    // that cannot be verified) is news to the views too.
    const std::string failure = GetFailureText();
    bool reasonChanged = false;
    {
        std::lock_guard<std::mutex> hold(failureLock_);
        reasonChanged = failure != failureTold_;
        failureTold_ = failure;
    }
    if (!changed && !reasonChanged)
        return 0;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationSender> self = shared_from_this();
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(self));
    return 0;
}

}  // namespace ClientSpaceLocal
