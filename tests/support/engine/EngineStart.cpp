/*
 * Brings the engine up over one data folder by filling process-wide slots, and takes it down by
 * emptying them. Start sets up the security manager first, then the key chain, and only then
 * builds and initialises the agent manager. Stop goes the other way, agent manager first. The
 * accessors reach the agent and its profiles through the agent manager, so they return null before
 * Start and after Stop.
 */
#include "tests/support/engine/EngineStart.h"

#include "agents/spaces/SpaceManager.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/team/ProfileSpaces.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/localmail/LocalMailStores.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "streams/security/SecureStorage.h"

namespace VelmoorTest {

namespace {

constexpr char kKeychainService[] = "com.orvane.velmoor.standalone";

}  // namespace

EngineStart::EngineStart(std::filesystem::path appDataFolder) : folder_(std::move(appDataFolder)) {}

EngineStart::~EngineStart()
{
    Stop();
}

std::u16string EngineStart::AppDataFolder() const
{
    return DVPlatform::FromHostPath(folder_.string());
}

std::shared_ptr<VMRAppCommon::IVMRAgent> EngineStart::Agent() const
{
    return agentManager_ ? agentManager_->GetLocalAgent() : nullptr;
}

std::shared_ptr<VMRAppCommon::IVMRProfileManager> EngineStart::ProfileManager() const
{
    auto agent = Agent();
    return agent ? agent->GetProfileManager() : nullptr;
}

int EngineStart::Start(const EngineOptions& options)
{
    using namespace VMRAppCommon;
    // Set before any step runs, so that Stop also cleans up after a start that returned early or
    // threw.
    started_ = true;
    std::filesystem::create_directories(folder_);
    if (options.registerStores) {
        DraveneMIMEEngineCommon::RegisterArchiveStoreCreator();
        DraveneMIMEEngineCommon::RegisterViewCacheStoreCreator();
        DraveneMIMEEngineCommon::RegisterLocalMailStoreCreators();
    }
    security_ = std::make_shared<AppSecurityManager>(DVPlatform::FromHostPath((folder_ / "KeyChain").string()));
    SetAppSecurityManager(security_);
    keychain_ = std::make_unique<DVSecureKeychainStorage>(
        DVPlatform::FromHostPath((folder_ / "SecureStorage").string()), kKeychainService);
    DraveneMIMEEngineCommon::SetSecureKeychainStorage(keychain_.get());

    agentManager_ = std::make_shared<VMRStandaloneAgentManager>(AppDataFolder());
    published_ = options.publishAs ? options.publishAs(agentManager_) : agentManager_;
    SetAgentManager(published_);
    // With an empty password no unlock is tried. The slots filled so far stay filled until Stop.
    if (security_->IsSecured() && !security_->IsUnlocked()) {
        if (options.password.empty() || security_->Unlock(options.password) != 0)
            return 2;
    }
    // Must come before Initialize, so that a database of a newer schema is turned away unopened by
    // the agent manager's own start. An equal or older version goes on.
    if (agentManager_->GetDatabaseSchemaVersion() > DraveneCommon::kDBSchemaVersion)
        return 2;
    const int initialised = agentManager_->Initialize();
    if (initialised != 0)
        return initialised;
    DraveneCommon::WriteDBSchemaVersion(agentManager_->GetDatabase());
    if (options.openProfiles) {
        if (auto profiles = ProfileManager())
            openResult_ = profiles->OpenAllProfiles(nullptr, nullptr, nullptr, 0);
    }
    return 0;
}

void EngineStart::Stop()
{
    using namespace VMRAppCommon;
    if (!started_)
        return;
    // A second call, such as the destructor's after an explicit Stop, returns at the check above.
    started_ = false;
    // Terminates the agent (its profiles first), the spaces and the database.
    if (GetAgentManager() == agentManager_) {
        SetAgentManager(nullptr);
    } else if (agentManager_) {
        // A wrapper published in its place leaves the slot with it.
        if (published_ && GetAgentManager() == published_)
            SetAgentManager(nullptr);
        agentManager_->Terminate();
    }
    agentManager_.reset();
    published_.reset();
    SetProfileSpaces(nullptr);
    SetSpaceManager(nullptr);
    // The slot holds a raw pointer, so it must be emptied before the key chain is destroyed below.
    // A key chain someone else has put there since is left alone.
    if (DraveneMIMEEngineCommon::GetSecureKeychainStorage() == keychain_.get())
        DraveneMIMEEngineCommon::SetSecureKeychainStorage(nullptr);
    keychain_.reset();
    if (GetAppSecurityManager() == security_)
        SetAppSecurityManager(nullptr);
    security_.reset();
}

}  // namespace VelmoorTest
