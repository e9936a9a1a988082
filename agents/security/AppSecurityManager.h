// The application password and the application key. The key (32 random bytes) encrypts the secure
// values kept in the manager's preference database; it is stored only wrapped under a key derived
// from the password, and the password is stored sealed for a recovery key pair whose private key
// the user keeps. Locked (secured, key not unwrapped) no secure value can be read or written.
//
// Results: 0 success; 2 failure (locked, wrong password, missing or damaged record, encryption,
// or a write refused); 4 no such secure value.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/notify/IDVNotification.h"
#include "core/sqlite/AppPreferences.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "streams/AESKeys.h"

namespace VMRAppCommon {

// The preference key of the security record.
inline constexpr char kAppSecurityDataKey[] = "com.orvane.security.appsecuritydata";
// The secure value of the dashboard lock.
inline constexpr char kPasswordOnDashboardKey[] = "com.orvane.passwordOnDashboard";

// Tags of the security record.
enum AppSecurityProperty : uint32_t {
    AppSecurityRecoveryPacket = 1,
    AppSecurityWrappedKey = 2,
    AppSecurityPublicKey = 3,
    AppSecurityPasswordVerifier = 4,
};

class AppSecurityManager : public DraveneMIMEEngineCommon::IDVNotificationSender,
                           public IAppSecurityManager,
                           public std::enable_shared_from_this<AppSecurityManager> {
public:
    // Opens (or creates) the SQLite file with its table "AppPreferences".
    explicit AppSecurityManager(const std::u16string& path);
    ~AppSecurityManager() override;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }
    virtual bool IsSecured();
    virtual bool IsUnlocked();
    virtual bool IsPasswordOnDashboard();
    virtual void SetPasswordOnDashboard(bool on);
    // Deletes every row (record, dashboard flag, secure values); the key in memory stays.
    virtual int ResetSecurity();
    virtual int SetPassword(const std::string& currentPassword, const std::string& newPassword);
    virtual int Unlock(const std::string& password);
    virtual int VerifyPassword(const std::string& password);
    int GetSecureValue(const std::string& name, std::shared_ptr<std::vector<uint8_t>>& value) override;
    int SetSecureValue(const std::string& name, const std::shared_ptr<std::vector<uint8_t>>& value) override;
    // Property 3, when the record holds property 1; otherwise the text is left as it was.
    virtual void GetPublicKey(std::string& publicKeyPEM);
    virtual int SetPublicKey(const std::string& publicKeyPEM);
    virtual int RecoverPassword(const std::string& privateKeyPEM, std::string& password);

    // Whether the application key is in memory (unlocked without reading the record).
    bool HoldsApplicationKey() { return CurrentKey() != nullptr; }
    // Whether the preference file opened.
    bool IsOpen() const { return preferences_.IsBound(); }

private:
    using Bytes = std::vector<uint8_t>;

    // 0 with the record's bytes, 4 when there is none, 2 when it cannot be read.
    int ReadRecord(std::shared_ptr<Bytes>& record);
    int WriteRecord(const std::shared_ptr<Bytes>& record);
    // The verifier of property 4 matches the password (32 bytes, compared in constant time).
    static bool PasswordMatches(const std::shared_ptr<Bytes>& record, const std::string& password);
    DraveneMIMEEngineCommon::DVAESKey CurrentKey();
    void ReplaceKey(DraveneMIMEEngineCommon::DVAESKey key);

    mutable DraveneCommon::AppPreferences preferences_;
    // Readers of secure values copy the pointer under the shared lock while Unlock and
    // SetPassword replace it.
    std::shared_mutex keyLock_;
    DraveneMIMEEngineCommon::DVAESKey applicationKey_;
    // Serialises the read-modify-write of the record.
    std::recursive_mutex recordLock_;
};

// Posted when the application password was set or changed.
class AppSecurityUpdatedNotification : public DraveneMIMEEngineCommon::IDVNotification {
public:
    using IDVNotification::IDVNotification;
    static int32_t TypeId();
    int GetNotificationType() override { return TypeId(); }
};

}  // namespace VMRAppCommon
