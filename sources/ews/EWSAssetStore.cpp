#include "sources/ews/EWSAssetStore.h"

#include "assets/OAuthTokenRefresher.h"
#include "assets/ServerConfiguration.h"
#include "assets/StoreNotifications.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ICancelable.h"
#include "core/timer/InvocationScheduler.h"
#include "core/timer/ScheduleSpec.h"
#include "core/threads/IProgressPresenter.h"
#include "core/types/OperationResultCode.h"
#include "ews/Credentials.h"
#include "streams/security/SecureStorageKeys.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

using DraveneCommon::ICancelable;
using DraveneCommon::ILogger;
using DraveneCommon::IProgressPresenter;

void LogEWSLine(const std::shared_ptr<ILogger>& logger, const std::string& line)
{
    if (logger)
        logger->Log(DraveneStringUtilities::UTF8ToWide(line), true, true);
}

std::string EWSErrorText(const std::exception& error)
{
    const char* text = error.what();
    return text == nullptr || *text == '\0' ? std::string("Unknown exception") : std::string(text);
}

namespace {

// "user@domain" split at its last "@"; without one the domain is empty.
void SplitNTLMUser(const std::string& account, std::string& user, std::string& domain)
{
    const size_t at = account.rfind('@');
    user = at == std::string::npos ? account : account.substr(0, at);
    domain = at == std::string::npos ? std::string() : account.substr(at + 1);
}

// Exactly two parts split at "\n": refresh token and access token.
bool SplitOAuthSecret(const std::string& secret, std::string& refreshToken, std::string& accessToken)
{
    const size_t first = secret.find('\n');
    if (first == std::string::npos || secret.find('\n', first + 1) != std::string::npos)
        return false;
    refreshToken = secret.substr(0, first);
    accessToken = secret.substr(first + 1);
    return true;
}

}  // namespace

EWSAssetStore::EWSAssetStore(const std::u16string& storeName, const std::u16string& databasePath, int storeType,
                             std::shared_ptr<ServerConfiguration> configuration)
    : ServerAssetStoreBase(u"", storeName, storeType, databasePath), configuration_(std::move(configuration))
{
    if (configuration_)
        storePath = DraveneStringUtilities::UTF8ToWide(configuration_->ServerHostName);
}

EWSAssetStore::~EWSAssetStore()
{
    refresher_.reset();
    updateInvocation_.reset();
    configuration_.reset();
    service_.reset();
}

std::shared_ptr<ServerConfiguration> EWSAssetStore::GetServerConfiguration()
{
    return configuration_;
}

void EWSAssetStore::SetServerConfiguration(std::shared_ptr<ServerConfiguration> configuration)
{
    configuration_ = std::move(configuration);
    storePath = configuration_ ? DraveneStringUtilities::UTF8ToWide(configuration_->ServerHostName) : u"";
}

void EWSAssetStore::SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher> refresher)
{
    refresher_ = std::move(refresher);
}

int EWSAssetStore::OpenStore(const FolderIdSet& folderIds, std::shared_ptr<IProgressPresenter> progress,
                             std::shared_ptr<ICancelable> cancel, std::shared_ptr<ILogger> logger, bool create,
                             bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    credentialStatus_ = 0;
    try {
        if (isOpen)
            return OperationSuccess;
        const int base = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (base != OperationSuccess)
            return base;
        if (progress)
            progress->SetDetailText(u"Performing login.");
        LogEWSLine(logger, "Performing login.");
        std::string account;
        const int login = Login(prompt, cancel, logger, account);
        if (login != OperationSuccess)
            return login;
        if (database != nullptr)
            CreateTables();
        if (configuration_ && configuration_->AuthenticationType == AuthenticationNTLM) {
            const size_t first = account.find('@');
            if (first != std::string::npos && account.find('@', first + 1) != std::string::npos)
                account = account.substr(0, account.rfind('@'));
        }
        storePath = DraveneStringUtilities::UTF8ToWide(account);
        const int prepared = PrepareFolders(folderIds, nullptr, cancel, logger);
        if (prepared != OperationSuccess) {
            service_.reset();
            return prepared;
        }
        isOpen = true;
        PostStoreOpenNotification();
        return OperationSuccess;
    } catch (const std::exception&) {
        service_.reset();
        return OperationFailed;
    }
}

int EWSAssetStore::CloseStore(std::shared_ptr<IProgressPresenter> progress, std::shared_ptr<ICancelable> cancel)
{
    NotifyStoreClosing(progress, cancel);
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen) {
        service_.reset();
        AssetStoreBase::CloseStore(progress, cancel);
    }
    return OperationSuccess;
}

int EWSAssetStore::RelocateStore(const LocationList& locations)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (isOpen || locations.empty())
        return OperationFailed;
    for (const auto& location : locations) {
        if (auto configuration = std::dynamic_pointer_cast<ServerConfiguration>(location)) {
            SetServerConfiguration(configuration);
            break;
        }
    }
    return OperationSuccess;
}

void EWSAssetStore::EnableAutoupdateNotifications()
{
    auto self = std::static_pointer_cast<EWSAssetStore>(std::shared_ptr<AssetStoreBase>(weak_from_this()));
    auto invocation = std::make_shared<DVFuncInvocation>([self] {
        auto notification = std::make_shared<AssetStoreUpdateContentNotification>(self);
        DVNotificationCenter::Instance()->PostNotification(notification);
    });
    updateInvocation_ = invocation;
    ScheduleSpec spec;
    spec.flags = 1;
    spec.kind = ScheduleInterval;
    spec.seconds = 180;
    spec.weekdays = 0;
    spec.id = Utilities::GetUUID();
    InvocationScheduler::Instance()->Schedule(spec, invocation);
}

void EWSAssetStore::DisableAutoupdateNotifications()
{
    std::shared_ptr<IDVInvocation> invocation = std::move(updateInvocation_);
    if (!invocation)
        return;
    InvocationScheduler::Instance()->UnscheduleInvocation(invocation);
    // One last notification, so that changes since the last tick are not missed.
    invocation->Invoke();
}

std::shared_ptr<ews::internal::credentials> EWSAssetStore::MakeCredentials(const std::string& userName,
                                                                           const std::string& secret)
{
    if (configuration_->AuthenticationType == AuthenticationOAuth2) {
        std::string refreshToken, accessToken;
        if (!SplitOAuthSecret(secret, refreshToken, accessToken))
            return nullptr;
        return std::make_shared<ews::oauth_credentials>(accessToken);
    }
    if (configuration_->AuthenticationType == AuthenticationNTLM) {
        std::string user, domain;
        SplitNTLMUser(userName, user, domain);
        return std::make_shared<ews::ntlm_credentials>(user, secret, domain);
    }
    return std::make_shared<ews::basic_credentials>(userName, secret);
}

EWSServicePtr EWSAssetStore::CreateService(const std::string& userName, const std::string& secret)
{
    if (!configuration_)
        return nullptr;
    const auto credentials = MakeCredentials(userName, secret);
    if (!credentials)
        return nullptr;
    return std::make_shared<ews::basic_service>(configuration_->ServerHostName, *credentials);
}

int EWSAssetStore::Login(bool interactive, const std::shared_ptr<ICancelable>& cancel,
                         const std::shared_ptr<ILogger>& logger, std::string& accountName)
{
    if (!configuration_)
        return OperationFailed;
    if (configuration_->credentialsInToken) {
        std::string user, secret;
        DecodeBase64AndSplit(configuration_->AuthenticationToken, user, secret);
        EWSServicePtr service = CreateService(user, secret);
        if (!service) {
            LogEWSLine(logger, "[Error] Failed to create EWS Service.");
            return OperationFailed;
        }
        service_ = std::move(service);
        accountName = user;
        return OperationSuccess;
    }
    std::string serviceId, account;
    DecodeBase64AndSplit(configuration_->AuthenticationToken, serviceId, account);
    std::string key = configuration_->AuthenticationToken;
    std::string secret;
    renewedSecret_.clear();
    ISecureStorage* keychain = GetSecureKeychainStorage();
    const auto self = std::dynamic_pointer_cast<CredentialVerifier>(shared_from_this());
    const int status = keychain != nullptr
                           ? keychain->GetValue(key, secret, self, interactive, false, cancel,
                                                std::static_pointer_cast<void>(logger))
                           : SecureStorageUnavailable;
    if (status == SecureStorageSuccess && !renewedSecret_.empty()) {
        // A refreshed OAuth token: the key chain keeps both tokens.
        secret = renewedSecret_;
        keychain->SetValue(key, secret);
    }
    renewedSecret_.clear();
    credentialStatus_ = status;
    if (status == SecureStorageUnavailable)
        LogEWSLine(logger, "[Error] Secure KeyChain Access Denied. Please allow Velmoor to access KeyChain when prompted.");
    if (cancel && cancel->IsCancelled())
        return OperationCancelled;
    if (status == SecureStorageCheckImpossible)
        return OperationInterrupted;
    if (status != SecureStorageSuccess) {
        LogEWSLine(logger, "[Error] Failed to fetch credentials.");
        return OperationFailed;
    }
    EWSServicePtr service = CreateService(account, secret);
    if (!service) {
        LogEWSLine(logger, "[Error] Login failed.");
        return OperationFailed;
    }
    service_ = std::move(service);
    LogEWSLine(logger, "[Success] Login succeeded.");
    accountName = account;
    return OperationSuccess;
}

int EWSAssetStore::Check(const std::string& account, const std::string& secret,
                         const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& context)
{
    std::string checked = secret;
    const int result = Authenticate(account, checked, cancel, std::static_pointer_cast<ILogger>(context));
    if (result == OperationSuccess && checked != secret)
        renewedSecret_ = checked;
    return result;
}

std::string EWSAssetStore::GetDistinguishedFolderId(const std::string& name)
{
    std::lock_guard<std::mutex> hold(distinguishedLock_);
    const auto found = distinguishedIds_.find(name);
    return found == distinguishedIds_.end() ? std::string() : found->second;
}

int EWSAssetStore::GetDefaultFolderMutable(int assetType, bool, std::shared_ptr<ICancelable>, std::shared_ptr<ILogger>,
                                           std::shared_ptr<IAssetFolderMutable>& folder)
{
    const char* name = "inbox";
    switch (assetType) {
    case 3: name = "contacts"; break;
    case 4: name = "calendar"; break;
    case 5: name = "tasks"; break;
    case 6: name = "notes"; break;
    case 7: name = "journal"; break;
    default: break;
    }
    // The tree carries the server's ids: the distinguished name is looked up through the id
    // that PrepareFolders recorded for it.
    const std::string id = GetDistinguishedFolderId(name);
    std::lock_guard<std::recursive_mutex> hold(folderLock);
    folder = id.empty() ? nullptr : GetFolderMutableById(id);
    return folder ? OperationSuccess : OperationFailed;
}

}  // namespace DraveneMIMEEngineCommon
