/*
 * Keeps each secret as a DPAPI-protected registry value, with a plain copy in an in-memory cache
 * so that later reads need neither the registry nor the key store. GetValue looks in the cache
 * first, then reads and unprotects the registry value, and passes the outcome to the inherited
 * ResolveCredentials when there is a verifier. That method comes back through SetValue and
 * RemoveValue, which keep registry and cache in step.
 */
#include "streams/security/WinSecureRegStorage.h"

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/security/DataProtection.h"
#include "streams/security/RegistryValues.h"
#include "streams/security/SecureStorageKeys.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::string AccountOf(const std::string& key)
{
    std::string service, account;
    DecodeBase64AndSplit(key, service, account);
    return account;
}

}  // namespace

WinSecureRegStorage::WinSecureRegStorage(DVWString subKey) : subKey_(std::move(subKey)) {}

int WinSecureRegStorage::SetValue(const std::string& key, const std::string& secret)
{
    std::vector<uint8_t> bytes(secret.begin(), secret.end()), protectedBytes;
    if (!DPAPIProtect(bytes, protectedBytes))
        return SecureStorageNotStored;
    if (!WriteRegistryValue(DVPlatform::RegistryRoot::CurrentUser, subKey_, DVPlatform::RegBinary,
                            DraveneStringUtilities::UTF8ToWide(key), protectedBytes))
        return SecureStorageNotStored;
    // Cached only after the registry took the value, so a failed protect or write leaves the cache
    // as it was.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    cache_[key] = {AccountOf(key), secret};
    return SecureStorageSuccess;
}

int WinSecureRegStorage::GetValue(std::string& key, std::string& secret,
                                  const std::shared_ptr<CredentialVerifier>& verifier, bool allowPrompt,
                                  bool accountEditable, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                  const std::shared_ptr<void>& context)
{
    int result = SecureStorageNotStored;
    bool unavailable = false;
    {
        // Held for the lookup and the registry read only: ResolveCredentials below may wait for
        // the server or the user, and must not block other threads meanwhile.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        auto cached = cache_.find(key);
        if (cached != cache_.end()) {
            secret = cached->second.second;
            result = SecureStorageSuccess;
        } else {
            std::vector<uint8_t> protectedBytes, bytes;
            // Both calls below report into this, since the registry and the key store can each be
            // out of reach.
            DVPlatform::HostStoreStatus status = DVPlatform::HostStoreStatus::Absent;
            if (ReadRegistryValue(DVPlatform::RegistryRoot::CurrentUser, subKey_, DraveneStringUtilities::UTF8ToWide(key),
                                  protectedBytes, &status) &&
                DPAPIUnprotect(protectedBytes, bytes, &status)) {
                secret.assign(bytes.begin(), bytes.end());
                cache_[key] = {AccountOf(key), secret};
                result = SecureStorageSuccess;
            }
            unavailable = status == DVPlatform::HostStoreStatus::Unavailable;
        }
    }
    if (unavailable) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: WinSecureRegStorage::GetValue - Secure storage could not be read.\n");
        return SecureStorageUnavailable;
    }
    // A missing secret comes here too: the verifier is then asked about whatever `secret` held on
    // entry, and the code in `result` is dropped.
    if (verifier)
        return ResolveCredentials(key, secret, verifier, allowPrompt, accountEditable, cancel, context);
    return result;
}

int WinSecureRegStorage::RemoveValue(const std::string& key)
{
    // The registry goes first: were the cache emptied before it, a GetValue on another thread
    // could read the old value back into the cache.
    DeleteRegistryValue(DVPlatform::RegistryRoot::CurrentUser, subKey_, DraveneStringUtilities::UTF8ToWide(key));
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    cache_.erase(key);
    return SecureStorageSuccess;
}

}  // namespace DraveneMIMEEngineCommon
