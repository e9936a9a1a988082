// What the asset tasks need of the agents, the backup profiles and the view cache. The agents and
// profiles are reached through these seams, filled at start-up (and by tests) with
// SetTaskAgentManager; the view cache's folders and stores offer the two interfaces of
// ViewCacheTaskAccess.h themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "stores/viewcache/ViewCacheTaskAccess.h"

namespace VMRAppCommon {

// Roles of a profile's stores.
enum TaskStoreRole : int {
    TaskSourceStoreRole = 0,
    TaskViewCacheStoreRole = 2,
};

// What OpenStores opens: the backup stores only, or the source store as well.
enum TaskProfileOpenMode : int {
    TaskOpenBackupStores = 2,
    TaskOpenAllStores = 3,
};

class ITaskProfile {
public:
    virtual ~ITaskProfile() = default;
    virtual std::string GetUID() = 0;
    virtual std::u16string GetName() = 0;
    // 0 opened, 1 cancelled, 4 a store could not be reached, other failure. Every call is
    // balanced by one CloseStores, also after a failed open. With userInitiated a store whose kept
    // password is refused asks the user for it, as a backup a person started does.
    virtual int OpenStores(std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated) = 0;
    virtual void CloseStores() = 0;
    // The open stores of a role, in order.
    virtual std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable>> GetStores(int role) = 0;
    virtual std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> GetStoreByUID(const std::string& uid) = 0;
};

class ITaskProfileManager {
public:
    virtual ~ITaskProfileManager() = default;
    virtual std::shared_ptr<ITaskProfile> GetProfileByUID(const std::string& uid) = 0;
};

class ITaskAgent {
public:
    virtual ~ITaskAgent() = default;
    virtual std::string GetAgentUID() = 0;
    // Empty when the agent has none.
    virtual std::shared_ptr<ITaskProfileManager> GetProfileManager() = 0;
};

class ITaskAgentManager {
public:
    virtual ~ITaskAgentManager() = default;
    virtual std::shared_ptr<ITaskAgent> GetAgentByUID(const std::string& uid) = 0;
};

std::shared_ptr<ITaskAgentManager> GetTaskAgentManager();
void SetTaskAgentManager(std::shared_ptr<ITaskAgentManager> manager);

}  // namespace VMRAppCommon
