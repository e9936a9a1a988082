// A secure storage in memory whose reads answer as told, for the account-secret move.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "streams/security/SecureStorage.h"

namespace LegacyTestSupport {

// The tests set the two result codes and read back the map and the write counter directly; no
// state lives outside these four members.
class ScriptedSecureStorage : public DraveneMIMEEngineCommon::ISecureStorage {
public:
    int SetValue(const std::string& key, const std::string& secret) override
    {
        // The write is counted and stored whatever setResult says, so a scripted failure still
        // shows in values.
        ++writes;
        values[key] = secret;
        return setResult;
    }
    int GetValue(std::string& key, std::string& secret,
                 const std::shared_ptr<DraveneMIMEEngineCommon::CredentialVerifier>&, bool, bool,
                 const std::shared_ptr<DraveneCommon::ICancelable>&, const std::shared_ptr<void>&) override
    {
        // A scripted result wins over the look-up, so even a stored key then fails; secret is left
        // as the caller passed it, as it is for an absent key, which answers 3.
        if (readResult != 0)
            return readResult;
        auto found = values.find(key);
        if (found == values.end())
            return 3;
        secret = found->second;
        return 0;
    }
    int RemoveValue(const std::string& key) override
    {
        values.erase(key);
        return 0;
    }

    std::map<std::string, std::string> values;
    int readResult = 0;
    int setResult = 0;
    int writes = 0;
};

}  // namespace LegacyTestSupport
