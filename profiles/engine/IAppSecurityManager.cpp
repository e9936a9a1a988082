#include "profiles/engine/IAppSecurityManager.h"

#include <mutex>

namespace VMRAppCommon {

namespace {

// Start-up sets the pointer before other threads read it, but a guard costs nothing next to
// the decryption that follows every read.
std::mutex& AppSecurityManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IAppSecurityManager>& AppSecurityManagerSlot()
{
    static std::shared_ptr<IAppSecurityManager> slot;
    return slot;
}

}  // namespace

std::shared_ptr<IAppSecurityManager> GetAppSecurityManager()
{
    std::lock_guard<std::mutex> lock(AppSecurityManagerMutex());
    return AppSecurityManagerSlot();
}

void SetAppSecurityManager(std::shared_ptr<IAppSecurityManager> manager)
{
    std::lock_guard<std::mutex> lock(AppSecurityManagerMutex());
    AppSecurityManagerSlot() = std::move(manager);
}

std::string StoreKeySecureValueName(const std::string& storeUID)
{
    return "com.orvane.security.storekey." + storeUID;
}

}  // namespace VMRAppCommon
