// What profiles need of the application security manager: the secure values (store keys) it
// keeps under the application key. The manager itself lives with the agents and is published here
// at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VMRAppCommon {

// Result codes of the security manager.
enum AppSecurityResult : int {
    AppSecuritySuccess = 0,
    AppSecurityFailure = 2,
    AppSecurityNoValue = 4,
};

class IAppSecurityManager {
public:
    virtual ~IAppSecurityManager() = default;
    // 0 with the plain bytes; 2 locked or undecryptable; 4 no such value.
    virtual int GetSecureValue(const std::string& name, std::shared_ptr<std::vector<uint8_t>>& value) = 0;
    // An empty value deletes the name. 0 stored; 2 locked or encryption failed.
    virtual int SetSecureValue(const std::string& name, const std::shared_ptr<std::vector<uint8_t>>& value) = 0;
};

// The process-wide manager; empty until start-up sets it.
std::shared_ptr<IAppSecurityManager> GetAppSecurityManager();
void SetAppSecurityManager(std::shared_ptr<IAppSecurityManager> manager);

// The secure value that holds a protected store's key.
std::string StoreKeySecureValueName(const std::string& storeUID);

}  // namespace VMRAppCommon
