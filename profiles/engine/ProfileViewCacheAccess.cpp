#include "profiles/engine/ProfileViewCacheAccess.h"

#include <limits>
#include <mutex>

#include "assets/AssetStoreBase.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

namespace {

// The profile's view of a real view-cache store.
class ViewCacheStoreAccess : public IProfileViewCacheAccess {
public:
    explicit ViewCacheStoreAccess(std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> store)
        : store_(std::move(store)) {}
    void DetachBackingStores() override
    {
        for (const auto& backing : store_->GetBackingStores())
            store_->RemoveBackingStore(backing);
    }
    void AddBackingStore(std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store) override
    {
        for (const auto& backing : store_->GetBackingStores())
            if (backing == store)
                return;
        store_->AddBackingStore(store);
    }
    int64_t CountItemsCreatedBetween(int64_t start, int64_t end) override
    {
        return store_->CountItemsCreatedBetween(start, end);
    }
    // Every item version the cache holds, whatever its folder's cached counts say.
    int64_t GetTotalAssetCount(bool) override
    {
        return store_->CountItemsCreatedBetween(std::numeric_limits<int64_t>::min(),
                                                std::numeric_limits<int64_t>::max());
    }
    int64_t CountPartialItems() override { return store_->CountPartialItems(); }

private:
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> store_;
};

class ViewCacheFolderMarks : public IProfileBackupFolderMarks {
public:
    explicit ViewCacheFolderMarks(std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable> folder)
        : folder_(std::move(folder)) {}
    void SetItemsPartialFlag(const std::string& sourceItemId, bool on) override
    {
        folder_->SetItemsPartialFlag(sourceItemId, on);
    }
    int MarkItemsExpired(const std::string& sourceItemId, int64_t time, bool writeRecord) override
    {
        return folder_->SetExpiryTime(sourceItemId, time, writeRecord);
    }

private:
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable> folder_;
};

std::mutex& ViewCacheLookupMutex()
{
    static std::mutex mutex;
    return mutex;
}

ProfileViewCacheLookup& ViewCacheLookupSlot()
{
    static ProfileViewCacheLookup lookup;
    return lookup;
}

}  // namespace

std::shared_ptr<IProfileViewCacheAccess> GetProfileViewCacheAccess(
    const std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>& store)
{
    if (!store)
        return nullptr;
    ProfileViewCacheLookup lookup;
    {
        std::lock_guard<std::mutex> lock(ViewCacheLookupMutex());
        lookup = ViewCacheLookupSlot();
    }
    if (lookup)
        return lookup(store);
    if (auto access = std::dynamic_pointer_cast<IProfileViewCacheAccess>(store))
        return access;
    if (auto viewCache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetStore>(store))
        return std::make_shared<ViewCacheStoreAccess>(viewCache);
    return nullptr;
}

std::shared_ptr<IProfileBackupFolderMarks> GetBackupFolderMarks(
    const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder)
{
    if (auto marks = std::dynamic_pointer_cast<IProfileBackupFolderMarks>(folder))
        return marks;
    if (auto viewCache = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable>(folder))
        return std::make_shared<ViewCacheFolderMarks>(viewCache);
    return nullptr;
}

void SetProfileViewCacheLookup(ProfileViewCacheLookup lookup)
{
    std::lock_guard<std::mutex> lock(ViewCacheLookupMutex());
    ViewCacheLookupSlot() = std::move(lookup);
}

}  // namespace VMRAppCommon
