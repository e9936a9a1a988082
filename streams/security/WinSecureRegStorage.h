// Secure storage in the current user's registry: each secret a protected binary value under one
// sub-key, named by its key text; readable only by the same user.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/WideString.h"
#include "streams/security/SecureStorage.h"

namespace DraveneMIMEEngineCommon {

class WinSecureRegStorage : public ISecureStorage {
public:
    // Nothing is opened yet.
    explicit WinSecureRegStorage(DVWString subKey);

    int SetValue(const std::string& key, const std::string& secret) override;
    // A registry or key store that cannot be read answers 1 at once, without asking the user:
    // a prompt would replace credentials that are stored but out of reach for the moment. An
    // absent value, or one that cannot be opened with this user's key, answers 3.
    int GetValue(std::string& key, std::string& secret, const std::shared_ptr<CredentialVerifier>& verifier,
                 bool allowPrompt, bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                 const std::shared_ptr<void>& context) override;
    int RemoveValue(const std::string& key) override;

    const DVWString& SubKey() const { return subKey_; }

private:
    DVWString subKey_;
    std::recursive_mutex mutex_;
    // key text -> (account, secret), from this process's successful reads and writes.
    std::map<std::string, std::pair<std::string, std::string>> cache_;
};

}  // namespace DraveneMIMEEngineCommon
