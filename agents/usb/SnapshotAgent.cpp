#include "agents/usb/SnapshotAgent.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "agents/IVMRAgentManager.h"
#include "assets/StorageLocation.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"

namespace VMRAppCommon {

namespace {

std::atomic<int32_t> snapshotAgentSenderSlot {0};
[[maybe_unused]] const int32_t snapshotAgentSenderAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(snapshotAgentSenderSlot);

bool SnapshotPathExists(const std::u16string& path)
{
    std::error_code error;
    auto state = std::filesystem::symlink_status(DVPlatform::ToHostPath(path), error);
    return state.type() != std::filesystem::file_type::not_found && state.type() != std::filesystem::file_type::none;
}

// "." and ".." resolved without touching the disk, in the system's backslash form.
std::u16string LexicallyNormalSnapshotPath(const std::u16string& path)
{
    std::filesystem::path host(DVPlatform::ToHostPath(path));
    std::string normal = host.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return DVPlatform::FromHostPath(normal);
}

}  // namespace

int32_t SnapshotAgent::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(snapshotAgentSenderSlot);
}

SnapshotAgent::SnapshotAgent(std::string agentUID, std::string profileUID, std::u16string targetFolder,
                             bool keepInPlace)
    : agentUID(std::move(agentUID)),
      profileUID(std::move(profileUID)),
      targetFolder(std::move(targetFolder)),
      keepInPlace(keepInPlace)
{
    char id[64];
    std::snprintf(id, sizeof id, "%p", static_cast<void*>(this));
    std::string digits = id;
    if (digits.rfind("0x", 0) == 0)
        digits.erase(0, 2);
    snapshotAgentId = "com.orvane.snapshotagent." + digits;
}

void SnapshotAgent::SetProgressPresenter(std::shared_ptr<DraveneCommon::IProgressPresenter> presenter)
{
    progressPresenter.store(std::move(presenter));
}

std::shared_ptr<DraveneCommon::IProgressPresenter> SnapshotAgent::GetProgressPresenter()
{
    return progressPresenter.load();
}

void SnapshotAgent::Cancel(bool wait)
{
    cancelRequested = true;
    if (wait) {
        std::lock_guard<std::mutex> lock(copyLock);
    }
}

std::u16string SnapshotAgent::PrepareDestination()
{
    std::u16string destination = targetFolder + u"\\" + DVPlatform::FromUTF8(profileUID);
    if (!keepInPlace && SnapshotPathExists(destination)) {
        // Earlier copies are never deleted: each is set aside with one more ".old".
        std::u16string candidate = DVPlatform::FromUTF8(profileUID) + u".old";
        while (SnapshotPathExists(targetFolder + u"\\" + candidate))
            candidate += u".old";
        std::filesystem::rename(DVPlatform::ToHostPath(destination),
                                DVPlatform::ToHostPath(targetFolder + u"\\" + candidate));
    }
    destination = LexicallyNormalSnapshotPath(destination);
    std::filesystem::create_directories(DVPlatform::ToHostPath(destination));
    return destination;
}

int SnapshotAgent::CopyProfileSnapshot()
{
    auto agentManager = GetAgentManager();
    if (!agentManager)
        return 2;
    auto agent = agentUID.empty() ? agentManager->GetLocalAgent() : agentManager->GetAgent(agentUID);
    if (!agent)
        return 2;
    auto profileManager = agent->GetProfileManager();
    if (!profileManager)
        return 2;
    auto profile = profileManager->GetProfile(profileUID);
    if (!profile)
        return 2;

    int profileStatus = profile->GetStatus();
    if (profileStatus == ProfileLoaded || profileStatus == ProfileTerminated)
        return 0;
    std::unique_lock<std::mutex> lock(copyLock, std::try_to_lock);
    if (!lock.owns_lock())
        return 0;
    // Only now: a call that finds another run active must not withdraw that run's cancel request.
    cancelRequested = false;

    status = 2;
    auto self = shared_from_this();
    auto presenter = std::make_shared<DraveneMIMEEngineCommon::ISyncableProgressPresenter>(self, true);
    auto cancel = std::make_shared<ProfileSnapshotCancelWrapper>(weak_from_this());

    profileStatus = profile->GetStatus();
    if (profileStatus != ProfileReady && profileStatus != ProfileSyncRunning)
        return 2;

    running = true;
    presenter->SetDetailText(targetFolder);
    presenter->BeginProgress();
    int result = 0;
    try {
        std::u16string destination = PrepareDestination();
        auto location = DraveneMIMEEngineCommon::MakeLocalStorageLocation(destination, 0, 1, 1, "", 0);
        status = profile->ExportSnapshot(location, presenter, cancel, nullptr, nullptr);
    } catch (const std::exception& error) {
        // A drive removed, write-protected or full: the run fails and says so, and the agent is
        // ready for the next run.
        DV_LOG(DraveneCommon::LogError, "%s ERROR: SnapshotAgent::CopyProfileSnapshot - %s\n", error.what());
        status = 2;
        result = 2;
    }
    presenter->EndProgress();
    running = false;
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(self));
    return result;
}

AutoSnapshotAgent::AutoSnapshotAgent(std::string agentUID, std::string profileUID, std::u16string snapshotFolder,
                                     std::string configurationUID)
    : SnapshotAgent(std::move(agentUID), std::move(profileUID), std::move(snapshotFolder), true),
      configurationUID(std::move(configurationUID))
{
}

}  // namespace VMRAppCommon

bool ProfileSnapshotCancelWrapper::IsCancelled()
{
    auto agent = agent_.lock();
    return !agent || agent->IsCancelled();
}

void ProfileSnapshotCancelWrapper::Cancel()
{
    if (auto agent = agent_.lock())
        agent->Cancel(false);
}
