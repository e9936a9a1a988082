// Account secrets (passwords and OAuth tokens) kept outside the profile databases, under a key
// made of a service name and an account name (see SecureStorageKeys.h).
#pragma once

#include <memory>
#include <string>

namespace DraveneCommon {
class ICancelable;
}

namespace DraveneMIMEEngineCommon {

// Result codes of the secure-storage operations.
enum SecureStorageResult : int {
    SecureStorageSuccess = 0,
    // The store itself could not be read for the moment (locked, damaged, its key unreadable):
    // nothing can be said about the value, so callers must not replace or wipe anything.
    SecureStorageUnavailable = 1,
    // Not stored, or reading, protecting or writing it failed.
    SecureStorageNotStored = 3,
    // Rejected, and no new credentials were obtained.
    SecureStorageRejected = 4,
    // The verifier could not make its check.
    SecureStorageCheckImpossible = 5,
};

// Checks credentials against the server. Answers: 0 accepted; 2 or 5 rejected; 4 the check was
// not possible; anything else ends the resolution as acceptance does.
class CredentialVerifier {
public:
    virtual ~CredentialVerifier() = default;
    virtual int Check(const std::string& account, const std::string& secret,
                      const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                      const std::shared_ptr<void>& context) = 0;
};

class ISecureStorage {
public:
    // Checks the secret with the verifier; when it is rejected and prompting is allowed, asks the
    // user through the service's sign-in presenter until the verifier accepts or the user gives
    // up, then stores what the user entered. When the user changes the account (accountEditable),
    // the value moves to the new key and `key` is replaced by it.
    virtual int ResolveCredentials(std::string& key, std::string& secret,
                                   const std::shared_ptr<CredentialVerifier>& verifier, bool allowPrompt,
                                   bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                   const std::shared_ptr<void>& context);
    virtual ~ISecureStorage() = default;
    virtual int SetValue(const std::string& key, const std::string& secret) = 0;
    // With a verifier the result is that of ResolveCredentials (also after a missing secret).
    virtual int GetValue(std::string& key, std::string& secret, const std::shared_ptr<CredentialVerifier>& verifier,
                         bool allowPrompt, bool accountEditable,
                         const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                         const std::shared_ptr<void>& context) = 0;
    // Never reports a failure.
    virtual int RemoveValue(const std::string& key) = 0;
};

// The key chain the running program keeps every account secret in; set once during start-up,
// before other threads use it.
ISecureStorage* GetSecureKeychainStorage();
void SetSecureKeychainStorage(ISecureStorage* storage);

}  // namespace DraveneMIMEEngineCommon
