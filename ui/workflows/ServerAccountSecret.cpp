#include "ui/workflows/ServerAccountSecret.h"

#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "sources/imap/IMAPResponseTokens.h"
#include "sources/imap/IMAPServerPresets.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"

namespace VMRAppCommon {

namespace {

constexpr int kGmailType = 25;
constexpr int kOffice365ConsumerType = 26;
constexpr int kOffice365Type = 27;
constexpr int kEWSOAuthType = 41;
constexpr int kEWSBusinessType = 42;
constexpr int kEWSConsumerType = 43;
constexpr int kSourceRole = 0;

bool IsKeyUsedByAProfile(const std::shared_ptr<IVMRProfileManager>& manager, const std::string& key)
{
    for (const auto& profile : manager->GetProfiles([](ProfilePtr) { return true; })) {
        if (!profile)
            continue;
        for (const auto& store : profile->GetStores(kSourceRole)) {
            auto configuration = profile->GetServerConfiguration(profile->GetStoreUID(store));
            if (configuration && configuration->AuthenticationToken == key)
                return true;
        }
    }
    return false;
}

}  // namespace

std::string ServerAccountService(int serverType)
{
    namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;
    switch (serverType) {
    case kGmailType: return Services::kGmailAuth;
    case kOffice365ConsumerType:
    case kOffice365Type: return Services::kIMAP365OAuth;
    case kEWSOAuthType:
    case kEWSConsumerType: return Services::kEWSOAuth;
    case kEWSBusinessType: return Services::kEWSLogin;
    default: return DraveneCommon::IsIMAPSourceType(serverType) ? Services::kIMAPLogin : std::string();
    }
}

bool IsMicrosoftConsumerAccount(const std::string& account)
{
    // The domain after the last "@": "joe@notoutlook.com" is no consumer account.
    const size_t at = account.rfind('@');
    if (at == std::string::npos)
        return false;
    const std::string_view domain = std::string_view(account).substr(at + 1);
    for (const auto& consumer : DraveneMIMEEngineCommon::IMAPPresetDomainsOfType(kOffice365ConsumerType)) {
        if (DVIMAP::EqualsIgnoringASCIICase(domain, consumer))
            return true;
    }
    return false;
}

DraveneCommon::OperationResultCode KeepServerAccount(
    const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& configuration, const std::string& account,
    const std::string& secret, ServerAccountRecord& record, std::u16string& error)
{
    const std::string service = configuration ? ServerAccountService(configuration->ServerType) : std::string();
    if (service.empty()) {
        // A secret under an empty service could never be found again, nor told apart from
        // another account's: nothing is stored.
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unhandled sever type from ServerSourceSelectionWorkflow\n");
        error = u"Unknown error occurred.";
        return DraveneCommon::OperationFailed;
    }
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    const std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64(service, account);
    if (keychain)
        keychain->RemoveValue(key);
    if (!keychain || keychain->SetValue(key, secret) != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to store the server account's secret\n");
        error = u"Unknown error occurred.";
        return DraveneCommon::OperationFailed;
    }
    configuration->AuthenticationToken = key;
    record.configuration = configuration;
    record.accountName = account;
    record.serverDisplayName = DraveneStringUtilities::UTF8ToWide(configuration->ServerHostName);
    record.secretKey = key;
    // An NTLM account typed as "user@domain@mail-domain" signs in as "user@domain".
    if (configuration->AuthenticationType == DraveneMIMEEngineCommon::AuthenticationNTLM) {
        const size_t last = record.accountName.rfind('@');
        if (last != std::string::npos && record.accountName.find('@') != last)
            record.accountName.erase(last);
    }
    if (configuration->ServerType == kEWSBusinessType || configuration->ServerType == kEWSConsumerType)
        configuration->ServerType = IsMicrosoftConsumerAccount(account) ? kEWSConsumerType : kEWSBusinessType;
    return DraveneCommon::OperationSuccess;
}

void ForgetUnusedServerAccountSecret(const std::shared_ptr<IVMRProfileManager>& manager, const std::string& key)
{
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    if (!manager || !keychain || key.empty() || IsKeyUsedByAProfile(manager, key))
        return;
    keychain->RemoveValue(key);
}

}  // namespace VMRAppCommon
