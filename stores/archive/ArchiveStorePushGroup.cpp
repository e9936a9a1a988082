// Groups of pushes made durable with one index write and one sync per archive instead of one per
// item: a backup run's copies, a snapshot's appends.
#include <algorithm>

#include "core/log/GlobalLog.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {

using ArchivedStorage::Archive;

void ArchiveStore::BeginPushGroup()
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    pushGroupOpen = true;
}

bool ArchiveStore::IsPushGroupOpen()
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    return pushGroupOpen;
}

void ArchiveStore::JoinPushGroup(const std::shared_ptr<Archive>& archive, uint16_t itemType)
{
    // A folder record stays synced at once: view-cache folders and the folder tree name it
    // outside any group.
    if (!pushGroupOpen || !archive || itemType == ArchivedStorage::FolderRecord)
        return;
    if (std::find(pushGroupArchives.begin(), pushGroupArchives.end(), archive) != pushGroupArchives.end())
        return;
    archive->DeferIndexWrites(true);
    pushGroupArchives.push_back(archive);
}

bool ArchiveStore::FlushPushGroup()
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    bool flushed = true;
    for (const auto& archive : pushGroupArchives) {
        // Every archive is tried: one that fails keeps its items out of the group's result only.
        if (!archive->FlushIndex()) {
            flushed = false;
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: ArchiveStore::FlushPushGroup - archive %llx could not be written to the medium\n",
                   static_cast<unsigned long long>(archive->GetHeader().ArchiveID));
        }
        archive->DeferIndexWrites(false);
    }
    pushGroupArchives.clear();
    return flushed;
}

bool ArchiveStore::EndPushGroup()
{
    std::lock_guard<std::recursive_mutex> hold(pushLock);
    const bool flushed = FlushPushGroup();
    pushGroupOpen = false;
    return flushed;
}

}  // namespace DraveneMIMEEngineCommon
