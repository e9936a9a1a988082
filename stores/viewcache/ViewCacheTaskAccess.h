// What the asset tasks (restore, delete) read of a backup through its view cache: a folder's
// backed-up items by their backup id, and the folder tree as it stood at a moment. Declared here,
// below the tasks, so that the view cache's own folder and store classes offer them directly and
// the tasks find them on whatever folder or store a profile hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/Asset.h"
#include "assets/AssetFolder.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"

namespace VMRAppCommon {

// The view cache's own operations on a folder, offered by its folders beside IAssetFolder.
class ITaskViewCacheFolder {
public:
    virtual ~ITaskViewCacheFolder() = default;
    // The backed-up item; 4 when the storage cannot be reached now.
    virtual int RetrieveBackupAsset(const std::string& backupTrackId, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                    std::shared_ptr<DraveneCommon::ILogger> logger,
                                    std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset) = 0;
    // The item's track id in the source; empty when there is none.
    virtual std::string GetSourceAssetTrackId(const std::string& backupTrackId) = 0;
};

// The view cache's folder tree as it was at a time, offered by its stores beside IAssetStore.
class ITaskViewCacheStore {
public:
    virtual ~ITaskViewCacheStore() = default;
    virtual int GetRootFolderAtTime(std::shared_ptr<DraveneCommon::ICancelable> cancel, int64_t time,
                                    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& root) = 0;
};

}  // namespace VMRAppCommon
