#include "profiles/engine/ProfileViewCacheAccess.h"

#include <mutex>

#include "assets/AssetStoreBase.h"

namespace VMRAppCommon {

namespace {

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
    return std::dynamic_pointer_cast<IProfileViewCacheAccess>(store);
}

void SetProfileViewCacheLookup(ProfileViewCacheLookup lookup)
{
    std::lock_guard<std::mutex> lock(ViewCacheLookupMutex());
    ViewCacheLookupSlot() = std::move(lookup);
}

}  // namespace VMRAppCommon
