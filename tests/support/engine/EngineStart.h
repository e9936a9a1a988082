// Starts the engine in a folder as the start-up controller does: the application security
// manager over "KeyChain", the key chain over "SecureStorage", the agent manager (made
// process-wide, its database version checked, initialised: spaces, local agent, profiles), the
// schema version written again, and OpenAllProfiles. Stop (or the destructor) undoes it and empties
// every process-wide slot it filled. For tests and benchmarks that need profiles as users meet them;
// the caller points XDG_CONFIG_HOME at a private folder first (the key chain's own password lives
// in the host registry).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "agents/IVMRAgentManager.h"
#include "agents/VMRStandaloneAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/security/DVSecureKeychainStorage.h"
#include "profiles/managers/IVMRProfileManager.h"

namespace VelmoorTest {

struct EngineOptions {
    // Unlocks a secured application; empty leaves it as it is.
    std::string password;
    // Makes the archive, view-cache and local mail stores known to the store factory.
    bool registerStores = true;
    // Runs OpenAllProfiles after the agent manager started.
    bool openProfiles = true;
    // What is published process-wide in place of the agent manager: a test's wrapper around it,
    // for a failure the engine gives no way to. The wrapper's own Terminate runs when Stop takes it
    // out of the slot; Stop terminates the manager itself.
    std::function<std::shared_ptr<VMRAppCommon::IVMRAgentManager>(
        const std::shared_ptr<VMRAppCommon::VMRStandaloneAgentManager>&)>
        publishAs;
};

class EngineStart {
public:
    // The application-data folder (a host path); it need not exist.
    explicit EngineStart(std::filesystem::path appDataFolder);
    ~EngineStart();
    EngineStart(const EngineStart&) = delete;
    EngineStart& operator=(const EngineStart&) = delete;

    // 0, or the code of the step that stopped the start: 2 for a database of a newer program or a
    // security manager that stays locked, else the agent manager's Initialize. OpenAllProfiles'
    // result is kept in OpenResult and does not stop the start.
    int Start(const EngineOptions& options = {});
    void Stop();

    std::shared_ptr<VMRAppCommon::VMRStandaloneAgentManager> AgentManager() const { return agentManager_; }
    std::shared_ptr<VMRAppCommon::IVMRAgent> Agent() const;
    std::shared_ptr<VMRAppCommon::IVMRProfileManager> ProfileManager() const;
    std::shared_ptr<VMRAppCommon::AppSecurityManager> Security() const { return security_; }
    VMRAppCommon::DVSecureKeychainStorage* Keychain() const { return keychain_.get(); }
    // In the system's path form, as the engine takes it.
    std::u16string AppDataFolder() const;
    std::filesystem::path HostFolder() const { return folder_; }
    int OpenResult() const { return openResult_; }

private:
    std::filesystem::path folder_;
    std::shared_ptr<VMRAppCommon::AppSecurityManager> security_;
    std::unique_ptr<VMRAppCommon::DVSecureKeychainStorage> keychain_;
    std::shared_ptr<VMRAppCommon::VMRStandaloneAgentManager> agentManager_;
    std::shared_ptr<VMRAppCommon::IVMRAgentManager> published_;
    int openResult_ = -1;
    bool started_ = false;
};

}  // namespace VelmoorTest
