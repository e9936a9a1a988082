#include "agents/security/AppSecurityManager.h"

#include <atomic>

#include <openssl/crypto.h>

#include "assets/PropertyData.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "streams/AESFilters.h"
#include "streams/security/RSAEncryption.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::DVAESKey;

namespace {

constexpr size_t kWrappedKeyLength = DraveneMIMEEngineCommon::kAESKeyLength + DraveneMIMEEngineCommon::kAESNonceLength;
constexpr size_t kVerifierLength = 32;

std::atomic<int32_t> appSecuritySenderSlot {0};
[[maybe_unused]] const int32_t appSecuritySenderAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(appSecuritySenderSlot);
std::atomic<int32_t> appSecurityUpdatedSlot {0};
[[maybe_unused]] const int32_t appSecurityUpdatedAssigned =
    DraveneMIMEEngineCommon::AllocateNotificationTypeId(appSecurityUpdatedSlot);

bool HasProperty(DVPropertyData& record, uint32_t tag)
{
    return record.GetRawProperty(tag).first != nullptr;
}

}  // namespace

int32_t AppSecurityManager::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(appSecuritySenderSlot);
}

int32_t AppSecurityUpdatedNotification::TypeId()
{
    return DraveneMIMEEngineCommon::AllocateNotificationTypeId(appSecurityUpdatedSlot);
}

AppSecurityManager::AppSecurityManager(const std::u16string& path)
{
    if (preferences_.OpenFile(path) != 0)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: AppSecurityManager::AppSecurityManager - The security database could not be opened.\n");
}

AppSecurityManager::~AppSecurityManager()
{
    preferences_.Close();
}

DVAESKey AppSecurityManager::CurrentKey()
{
    std::shared_lock<std::shared_mutex> lock(keyLock_);
    return applicationKey_;
}

void AppSecurityManager::ReplaceKey(DVAESKey key)
{
    std::unique_lock<std::shared_mutex> lock(keyLock_);
    applicationKey_ = std::move(key);
}

int AppSecurityManager::ReadRecord(std::shared_ptr<Bytes>& record)
{
    std::shared_ptr<Bytes> bytes;
    const int result = preferences_.GetValue(kAppSecurityDataKey, bytes);
    if (result == 4)
        return AppSecurityNoValue;
    if (result != 0 || !bytes)
        return AppSecurityFailure;
    record = std::move(bytes);
    return AppSecuritySuccess;
}

int AppSecurityManager::WriteRecord(const std::shared_ptr<Bytes>& record)
{
    return preferences_.SetValue(kAppSecurityDataKey, record) == 0 ? AppSecuritySuccess : AppSecurityFailure;
}

bool AppSecurityManager::PasswordMatches(const std::shared_ptr<Bytes>& record, const std::string& password)
{
    DVPropertyData data(record);
    auto [verifier, length] = data.GetRawProperty(AppSecurityPasswordVerifier);
    if (verifier == nullptr || length != kVerifierLength)
        return false;
    DVAESKey digest = DraveneMIMEEngineCommon::Sha256Digest(DraveneMIMEEngineCommon::DeriveKeyFromPassword(password));
    return digest && digest->size() == kVerifierLength && CRYPTO_memcmp(digest->data(), verifier, kVerifierLength) == 0;
}

bool AppSecurityManager::IsSecured()
{
    std::shared_ptr<Bytes> record;
    if (ReadRecord(record) != AppSecuritySuccess)
        return false;
    DVPropertyData data(record);
    return HasProperty(data, AppSecurityWrappedKey);
}

bool AppSecurityManager::IsUnlocked()
{
    return CurrentKey() != nullptr || !IsSecured();
}

bool AppSecurityManager::IsPasswordOnDashboard()
{
    if (!IsSecured())
        return false;
    std::shared_ptr<Bytes> value;
    if (GetSecureValue(kPasswordOnDashboardKey, value) != AppSecuritySuccess || !value)
        return true;
    return std::string(value->begin(), value->end()) == "true";
}

void AppSecurityManager::SetPasswordOnDashboard(bool on)
{
    const std::string text = on ? "true" : "false";
    SetSecureValue(kPasswordOnDashboardKey, std::make_shared<Bytes>(text.begin(), text.end()));
}

int AppSecurityManager::ResetSecurity()
{
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    return preferences_.RemoveAll();
}

int AppSecurityManager::SetPublicKey(const std::string& publicKeyPEM)
{
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    std::shared_ptr<Bytes> record;
    const int read = ReadRecord(record);
    if (read == AppSecurityFailure)
        return AppSecurityFailure;
    if (read == AppSecurityNoValue)
        record = std::make_shared<Bytes>();
    DVPropertyData data(record);
    if (HasProperty(data, AppSecurityRecoveryPacket))
        return AppSecurityFailure;
    data.SetPropertyBytes(AppSecurityPublicKey, publicKeyPEM.data(), publicKeyPEM.size());
    return WriteRecord(record);
}

int AppSecurityManager::SetPassword(const std::string& currentPassword, const std::string& newPassword)
{
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    if (VerifyPassword(currentPassword) != AppSecuritySuccess)
        return AppSecurityFailure;
    if (!IsUnlocked() && Unlock(currentPassword) != AppSecuritySuccess)
        return AppSecurityFailure;
    std::shared_ptr<Bytes> record;
    if (ReadRecord(record) != AppSecuritySuccess)
        return AppSecurityFailure;
    DVPropertyData data(record);
    const std::string publicKeyPEM = data.GetStringProperty(AppSecurityPublicKey);
    if (publicKeyPEM.empty())
        return AppSecurityFailure;

    // An existing key stays, so a password change keeps every secure value readable. A new key
    // is taken into use only once it is stored wrapped: values sealed under a key that was never
    // stored could not be opened again.
    DVAESKey key = CurrentKey();
    const bool newKey = !key;
    if (newKey) {
        try {
            key = DraveneMIMEEngineCommon::GenerateRandomKey();
        } catch (const std::exception&) {
            return AppSecurityFailure;
        }
    }

    const Bytes passwordBytes(newPassword.begin(), newPassword.end());
    Bytes packet;
    auto publicKey = DraveneMIMEEngineCommon::RSAEncryption::ReadPEMPublicKey(publicKeyPEM);
    if (!DraveneMIMEEngineCommon::RSAEncryption::EncryptPacket(publicKey, passwordBytes, packet))
        return AppSecurityFailure;
    data.SetProperty(AppSecurityRecoveryPacket, packet);

    DVAESKey passwordKey = DraveneMIMEEngineCommon::DeriveKeyFromPassword(newPassword);
    Bytes wrapped(kWrappedKeyLength);
    if (!DraveneMIMEEngineCommon::AESEncryptData(key->data(), key->size(), wrapped.data(), wrapped.size(),
                                                 passwordKey))
        return AppSecurityFailure;
    data.SetProperty(AppSecurityWrappedKey, wrapped);
    DVAESKey verifier = DraveneMIMEEngineCommon::Sha256Digest(passwordKey);
    if (!verifier)
        return AppSecurityFailure;
    data.SetProperty(AppSecurityPasswordVerifier, *verifier);

    const int written = WriteRecord(record);
    if (written == AppSecuritySuccess && newKey)
        ReplaceKey(key);
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AppSecurityUpdatedNotification>(shared_from_this()));
    return written;
}

int AppSecurityManager::Unlock(const std::string& password)
{
    std::lock_guard<std::recursive_mutex> lock(recordLock_);
    if (IsUnlocked())
        return VerifyPassword(password);
    std::shared_ptr<Bytes> record;
    if (ReadRecord(record) != AppSecuritySuccess)
        return AppSecurityFailure;
    DVPropertyData data(record);
    if (!HasProperty(data, AppSecurityRecoveryPacket) || !PasswordMatches(record, password))
        return AppSecurityFailure;
    auto [wrapped, length] = data.GetRawProperty(AppSecurityWrappedKey);
    if (wrapped == nullptr || length != kWrappedKeyLength)
        return AppSecurityFailure;
    auto key = std::make_shared<Bytes>(DraveneMIMEEngineCommon::kAESKeyLength);
    if (!DraveneMIMEEngineCommon::AESDecryptData(wrapped, length, key->data(), key->size(),
                                                 DraveneMIMEEngineCommon::DeriveKeyFromPassword(password)))
        return AppSecurityFailure;
    ReplaceKey(key);
    return AppSecuritySuccess;
}

int AppSecurityManager::VerifyPassword(const std::string& password)
{
    if (!IsSecured())
        return AppSecuritySuccess;
    std::shared_ptr<Bytes> record;
    if (ReadRecord(record) != AppSecuritySuccess)
        return AppSecurityFailure;
    DVPropertyData data(record);
    if (!HasProperty(data, AppSecurityRecoveryPacket))
        return AppSecurityFailure;
    return PasswordMatches(record, password) ? AppSecuritySuccess : AppSecurityFailure;
}

int AppSecurityManager::GetSecureValue(const std::string& name, std::shared_ptr<std::vector<uint8_t>>& value)
{
    // No key in memory (locked, or never set up): nothing can be opened.
    const DVAESKey key = CurrentKey();
    if (!DraveneMIMEEngineCommon::IsUsableAESKey(key))
        return AppSecurityFailure;
    std::shared_ptr<Bytes> stored;
    const int read = preferences_.GetValue(name, stored);
    if (read == 4)
        return AppSecurityNoValue;
    if (read != 0 || !stored)
        return AppSecurityFailure;
    if (stored->size() < DraveneMIMEEngineCommon::kAESNonceLength)
        return AppSecurityFailure;
    auto plain = std::make_shared<Bytes>(stored->size() - DraveneMIMEEngineCommon::kAESNonceLength);
    if (!DraveneMIMEEngineCommon::AESDecryptData(stored->data(), stored->size(), plain->data(), plain->size(), key))
        return AppSecurityFailure;
    value = std::move(plain);
    return AppSecuritySuccess;
}

int AppSecurityManager::SetSecureValue(const std::string& name, const std::shared_ptr<std::vector<uint8_t>>& value)
{
    if (!IsUnlocked())
        return AppSecurityFailure;
    if (!value || value->empty())
        return preferences_.Remove(name) == 0 ? AppSecuritySuccess : AppSecurityFailure;
    const DVAESKey key = CurrentKey();
    if (!DraveneMIMEEngineCommon::IsUsableAESKey(key))
        return AppSecurityFailure;
    auto sealed = std::make_shared<Bytes>(value->size() + DraveneMIMEEngineCommon::kAESNonceLength);
    if (!DraveneMIMEEngineCommon::AESEncryptData(value->data(), value->size(), sealed->data(), sealed->size(), key))
        return AppSecurityFailure;
    return preferences_.SetValue(name, sealed) == 0 ? AppSecuritySuccess : AppSecurityFailure;
}

void AppSecurityManager::GetPublicKey(std::string& publicKeyPEM)
{
    std::shared_ptr<Bytes> record;
    if (ReadRecord(record) != AppSecuritySuccess)
        return;
    DVPropertyData data(record);
    if (HasProperty(data, AppSecurityRecoveryPacket))
        publicKeyPEM = data.GetStringProperty(AppSecurityPublicKey);
}

int AppSecurityManager::RecoverPassword(const std::string& privateKeyPEM, std::string& password)
{
    std::shared_ptr<Bytes> record;
    if (ReadRecord(record) != AppSecuritySuccess)
        return AppSecurityFailure;
    DVPropertyData data(record);
    auto packet = data.GetDataProperty(AppSecurityRecoveryPacket);
    if (!packet || packet->empty())
        return AppSecurityFailure;
    auto privateKey = DraveneMIMEEngineCommon::RSAEncryption::ReadPEMPrivateKey(privateKeyPEM);
    Bytes plain;
    if (!privateKey || !DraveneMIMEEngineCommon::RSAEncryption::DecryptPacket(privateKey, *packet, plain))
        return AppSecurityFailure;
    password.assign(plain.begin(), plain.end());
    return AppSecuritySuccess;
}

}  // namespace VMRAppCommon
