// What the profile asks of its view-cache store (role 2): its backing archive stores and its
// counts. The view-cache store offers these itself; a store that is no view cache has none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {
class AssetStoreBase;
class IAssetFolder;
}  // namespace DraveneMIMEEngineCommon

namespace DraveneCommon {
class ICancelable;
class ILogger;
class IProgressPresenter;
}  // namespace DraveneCommon

namespace VMRAppCommon {

class IProfileViewCacheAccess {
public:
    virtual ~IProfileViewCacheAccess() = default;
    virtual void DetachBackingStores() = 0;
    virtual void AddBackingStore(std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store) = 0;
    // Items created in [start, end], both ends included.
    virtual int64_t CountItemsCreatedBetween(int64_t start, int64_t end) = 0;
    virtual int64_t GetTotalAssetCount(bool all) = 0;
    // Items whose content is not cached yet.
    virtual int64_t CountPartialItems() { return 0; }
};

// What a backup run marks in a backup folder when the source reports an item deleted: the copies
// of that source item are no longer partial and expire at the given time.
class IProfileBackupFolderMarks {
public:
    virtual ~IProfileBackupFolderMarks() = default;
    virtual void SetItemsPartialFlag(const std::string& sourceItemId, bool on) = 0;
    virtual int MarkItemsExpired(const std::string& sourceItemId, int64_t time, bool writeRecord) = 0;
};

// The marks of a backup folder: the folder itself when it offers them, the view-cache folder's
// own operations otherwise; empty for any other folder.
std::shared_ptr<IProfileBackupFolderMarks> GetBackupFolderMarks(
    const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder);

// The view-cache access of a store, empty when the store is no view cache. By default a store that
// implements the interface itself; the view-cache library may install its own look-up at start-up.
using ProfileViewCacheLookup = std::function<std::shared_ptr<IProfileViewCacheAccess>(
    const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>&)>;
std::shared_ptr<IProfileViewCacheAccess> GetProfileViewCacheAccess(
    const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store);
void SetProfileViewCacheLookup(ProfileViewCacheLookup lookup);

}  // namespace VMRAppCommon
