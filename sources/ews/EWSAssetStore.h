// One Exchange mailbox reached through Exchange Web Services as an asset store: the login (basic,
// NTLM or OAuth bearer; secrets typed in or kept in the key chain), the one routine every request
// of the store runs through, the folder tree of the mailbox and its online archive, and the two
// tables of per-folder synchronisation state in the store's database.
//
// Lock order: store lock, folder-tree lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "assets/ServerAssetStoreBase.h"
#include "core/timer/IDVInvocation.h"
#include "ews/BasicService.h"
#include "streams/security/SecureStorage.h"

namespace DraveneMIMEEngineCommon {

class IOAuthTokenRefresher;
class ServerConfiguration;

// The outcome of one run of the request runner: the code, and for server errors that callers
// inspect a copy of the ews::exchange_error or ews::xml_parse_error.
struct EWSRequestResult {
    int code = 0;
    std::shared_ptr<std::exception> error;
};

using EWSServicePtr = std::shared_ptr<ews::basic_service>;
using EWSOperation = std::function<int(EWSServicePtr)>;

inline constexpr const char* kEWSFolderSyncStateTable = "EWSAssetStore.FolderSyncState";
inline constexpr const char* kEWSFolderQueryStateTable = "EWSAssetStore.FolderQueryState";

class EWSAssetStore : public ServerAssetStoreBase, public CredentialVerifier {
public:
    EWSAssetStore(const std::u16string& storeName, const std::u16string& databasePath, int storeType,
                  std::shared_ptr<ServerConfiguration> configuration);
    ~EWSAssetStore() override;

    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int folderType) override { return folderType == 4; }
    int RelocateStore(const LocationList& locations) override;
    int GetDefaultFolderMutable(int assetType, bool create, std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                std::shared_ptr<DraveneCommon::ILogger> logger,
                                std::shared_ptr<IAssetFolderMutable>& folder) override;
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    int GetCredentialStatus() override { return credentialStatus_; }
    void EnableAutoupdateNotifications() override;
    void DisableAutoupdateNotifications() override;
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter) override;
    int MigrateFolderStateTable(FolderIdMigrationMap map) override;
    // With an empty id every folder's rows go.
    int ResetFolderSyncState(const std::string& folderId);

    std::shared_ptr<ServerConfiguration> GetServerConfiguration() override;
    void SetServerConfiguration(std::shared_ptr<ServerConfiguration> configuration) override;
    void SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher> refresher) override;

    int Login(bool interactive, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
              const std::shared_ptr<DraveneCommon::ILogger>& logger, std::string& accountName);
    EWSServicePtr CreateService(const std::string& userName, const std::string& secret);

    // Runs `operation` with the store's service under the store lock, mapping every failure to
    // a code and a fixed log line. One re-login per run after an HTTP 401.
    EWSRequestResult RunServiceRequest(const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                                       const std::shared_ptr<DraveneCommon::ILogger>& logger,
                                       const EWSOperation& operation, bool allowReauthentication);

    // The key chain's check: makes one GetFolder request with these credentials on a service of
    // its own. A refreshed OAuth token rewrites `secret` (refresh token, line feed, access token).
    int Authenticate(std::string userName, std::string& secret, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                     const std::shared_ptr<DraveneCommon::ILogger>& logger);
    int Check(const std::string& account, const std::string& secret,
              const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
              const std::shared_ptr<void>& context) override;

    // The ids of the distinguished folders (inbox, contacts, calendar, tasks, notes, journal) that
    // the last PrepareFolders learned, by their EWS names.
    std::string GetDistinguishedFolderId(const std::string& name);

    // The pause before a corrupt response is asked for again (250 ms); tests shorten it.
    static void SetCorruptResponsePause(std::chrono::milliseconds pause);

    // Where responses that did not parse are kept: only at log level 300 or lower, newest 20.
    static constexpr int kKeptCorruptResponses = 20;

private:
    int PrepareFoldersLocked(std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger);
    void CreateTables();
    std::shared_ptr<ews::internal::credentials> MakeCredentials(const std::string& userName, const std::string& secret);

    EWSServicePtr service_;
    std::shared_ptr<ServerConfiguration> configuration_;
    std::shared_ptr<IDVInvocation> updateInvocation_;
    int credentialStatus_ = 0;
    std::shared_ptr<IOAuthTokenRefresher> refresher_;
    // A secret renewed during the key chain's check (a refreshed OAuth token).
    std::string renewedSecret_;
    std::mutex distinguishedLock_;
    std::map<std::string, std::string> distinguishedIds_;
};

// Writes one line to the operation's log with both flags set; nothing without a logger.
void LogEWSLine(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& line);
// The exception's message for a log line; "Unknown exception" when it has none.
std::string EWSErrorText(const std::exception& error);

}  // namespace DraveneMIMEEngineCommon
