/*
 * Keeps each credential as a secure value of a private AppSecurityManager and opens that manager
 * without asking anyone for a password. Reading, writing and removing all take the recursive lock
 * and go through EnsureUnlocked first, which fetches the password from the registry or makes a new
 * one, then unlocks the existing record or secures an empty file. A file that its password does
 * not open is copied aside before its rows are deleted. Failures of the manager or the registry
 * come back as this store's own result codes.
 */
#include "agents/security/DVSecureKeychainStorage.h"

#include <filesystem>
#include <system_error>

#include "agents/security/AppSecurityManager.h"
#include "core/log/GlobalLog.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "streams/security/RSAEncryption.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/security/WinSecureRegStorage.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr char kLockEntryPrefix[] = "com.orvane.security.keychain.";
constexpr char kLockEntryAccount[] = "appkeychainlock";
constexpr int kKeychainUnavailable = 1;
constexpr int kKeychainNoEntry = 3;

}  // namespace

DVSecureKeychainStorage::DVSecureKeychainStorage(const std::u16string& path, std::string serviceName)
    : serviceName_(std::move(serviceName)), path_(path), manager_(std::make_shared<AppSecurityManager>(path))
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The result is dropped because a failure here is not final: each later operation tries to
    // unlock again.
    EnsureUnlocked();
}

DVSecureKeychainStorage::~DVSecureKeychainStorage() = default;

std::u16string DVSecureKeychainStorage::LockEntrySubKey() const
{
    return u"Software\\Orvane\\" + DraveneStringUtilities::UTF8ToWide(serviceName_);
}

std::string DVSecureKeychainStorage::LockEntryName() const
{
    // Prefix, account and service name together locate the stored password. Changing one of them
    // makes the lookup miss, a new password is then written, and a file secured with the old one
    // ends up being reset.
    return JoinAndEncodeBase64(kLockEntryPrefix + Utilities::CRC32DecimalString(serviceName_), kLockEntryAccount);
}

std::u16string DVSecureKeychainStorage::ReplacedFilePath() const
{
    return path_ + u".replaced";
}

bool DVSecureKeychainStorage::KeepReplacedFile()
{
    std::error_code error;
    const std::filesystem::path from = DVPlatform::ToHostPath(path_);
    if (!std::filesystem::exists(from, error))
        return true;
    // An earlier copy is overwritten, so only the latest replaced file is kept. A failed copy
    // returns false, which stops EnsureUnlocked before it deletes anything.
    std::filesystem::copy_file(from, DVPlatform::ToHostPath(ReplacedFilePath()),
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

bool DVSecureKeychainStorage::EnsureUnlocked()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The key in memory is tested first, so the usual call reads neither the record nor the
    // registry.
    if (manager_->HoldsApplicationKey() || (manager_->IsSecured() && manager_->IsUnlocked()))
        return true;
    WinSecureRegStorage registry(LockEntrySubKey());
    // One wipe at most: a second mismatch means the store does not keep what is written to it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string name = LockEntryName(), password;
        const int read = registry.GetValue(name, password, nullptr, false, false, nullptr, nullptr);
        // A registry that cannot be reached is not a missing entry. Making a new password here
        // would not match the existing file and would lead to its reset.
        if (read == SecureStorageUnavailable)
            return false;
        if (read != SecureStorageSuccess || password.empty()) {
            // The new password is stored before it is used, so the file is not secured with a
            // password that the registry refused.
            password = Utilities::GetUUID();
            // An empty text is no password: the random source failed.
            if (password.empty() || registry.SetValue(name, password) != SecureStorageSuccess)
                return false;
        }
        if (manager_->IsSecured()) {
            if (manager_->Unlock(password) == AppSecuritySuccess)
                return true;
            // The stored password definitely does not open the file: keep the old file beside
            // it, wipe, and secure the empty key chain anew with a new password.
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DVSecureKeychainStorage::EnsureUnlocked - The key chain could not be opened with its password and is reset.\n");
            if (!KeepReplacedFile() || manager_->ResetSecurity() != 0)
                return false;
            // With the old entry gone, the next pass finds no password, writes a new UUID, sees an
            // unsecured manager and goes on to the set-up below.
            registry.RemoveValue(name);
            continue;
        }
        std::string publicPEM, privatePEM;
        if (!RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM))
            return false;
        privatePEM.assign(privatePEM.size(), '\0');
        // The password is sealed for the recovery key, so the public key goes in first. The
        // private half is kept nowhere, which leaves the registry entry as the way into this file.
        // The current password is empty because none is set yet.
        if (manager_->SetPublicKey(publicPEM) != AppSecuritySuccess ||
            manager_->SetPassword("", password) != AppSecuritySuccess)
            return false;
        return true;
    }
    return false;
}

int DVSecureKeychainStorage::SetValue(const std::string& key, const std::string& secret)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!EnsureUnlocked())
        return kKeychainUnavailable;
    auto bytes = std::make_shared<std::vector<uint8_t>>(secret.begin(), secret.end());
    return manager_->SetSecureValue(key, bytes) == AppSecuritySuccess ? SecureStorageSuccess : kKeychainUnavailable;
}

int DVSecureKeychainStorage::GetValue(std::string& key, std::string& secret,
                                      const std::shared_ptr<CredentialVerifier>& verifier, bool allowPrompt,
                                      bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                      const std::shared_ptr<void>& context)
{
    int result = kKeychainNoEntry;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        if (!EnsureUnlocked())
            return kKeychainUnavailable;
        std::shared_ptr<std::vector<uint8_t>> value;
        // A locked or damaged value and an absent one both leave the result at 3 and the caller's
        // secret as it was passed in. With a verifier that result is not returned, and the
        // resolver receives the secret as it stands.
        if (manager_->GetSecureValue(key, value) == AppSecuritySuccess && value) {
            secret.assign(value->begin(), value->end());
            result = SecureStorageSuccess;
        }
    }
    if (verifier)
        return ResolveCredentials(key, secret, verifier, allowPrompt, accountEditable, cancel, context);
    return result;
}

int DVSecureKeychainStorage::RemoveValue(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!EnsureUnlocked())
        return kKeychainUnavailable;
    return manager_->SetSecureValue(key, nullptr) == AppSecuritySuccess ? SecureStorageSuccess : kKeychainUnavailable;
}

}  // namespace VMRAppCommon
