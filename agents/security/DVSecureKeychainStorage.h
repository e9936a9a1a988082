// The program's store for credentials: each entry a secure value of a private security manager
// over its own file, secured with a password that nobody types. That password (a random UUID) is
// kept in the current user's registry, protected for the user; the key chain unlocks itself with
// it and, when it definitely no longer opens the file, wipes the entries and starts empty.
//
// Results: 0 success; 1 the key chain cannot be unlocked or written (nothing changed); 3 no such
// entry.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "streams/security/SecureStorage.h"

namespace VMRAppCommon {

class AppSecurityManager;

class DVSecureKeychainStorage : public DraveneMIMEEngineCommon::ISecureStorage {
public:
    // Opens the private manager on the file and unlocks (or first secures) it.
    DVSecureKeychainStorage(const std::u16string& path, std::string serviceName);
    ~DVSecureKeychainStorage() override;

    int SetValue(const std::string& key, const std::string& secret) override;
    // Missing or undecryptable: 3. With a verifier, the answer of ResolveCredentials, called
    // after the key-chain lock is released.
    int GetValue(std::string& key, std::string& secret,
                 const std::shared_ptr<DraveneMIMEEngineCommon::CredentialVerifier>& verifier, bool allowPrompt,
                 bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                 const std::shared_ptr<void>& context) override;
    int RemoveValue(const std::string& key) override;

    bool EnsureUnlocked();

    // The registry sub-key and the name of the value holding the key chain's password.
    std::u16string LockEntrySubKey() const;
    std::string LockEntryName() const;
    // Where a key chain that had to be wiped is kept, beside the file.
    std::u16string ReplacedFilePath() const;

private:
    // Keeps a copy of the file that is about to be wiped; false when no copy could be made.
    bool KeepReplacedFile();

    std::recursive_mutex lock_;
    std::string serviceName_;
    std::u16string path_;
    std::shared_ptr<AppSecurityManager> manager_;
};

}  // namespace VMRAppCommon
