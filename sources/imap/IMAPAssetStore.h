// One IMAP account as an asset store: its connection record, the login (password or OAuth bearer,
// secrets from the key chain or carried in the configuration), the one routine every IMAP command
// of the store runs through, the folder discovery, and the two tables the store keeps in its own
// database (item history and folder status) with the account's delete option.
//
// Lock order: store lock, folder-tree lock, folder lock, connection lock.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "assets/ServerAssetStoreBase.h"
#include "core/timer/IDVInvocation.h"
#include "sources/imap/IMAPConnectionPool.h"
#include "sources/imap/IMAPRequest.h"
#include "streams/security/SecureStorage.h"

namespace DraveneMIMEEngineCommon {

class IMAPAssetFolder;
class IOAuthTokenRefresher;
class ServerConfiguration;

// The store's connection: what the login learned and the one kept-open IMAP connection (its pool
// holds at most the connections this store opened) on which commands run one after the other.
struct IMAPAssetStoreInternal {
    std::string userName;
    // The password; for OAuth the refresh token and the access token joined by one line feed.
    std::string secret;
    std::shared_ptr<DVIMAP::IMAPConnectionPool> pool = std::make_shared<DVIMAP::IMAPConnectionPool>();
    std::recursive_mutex connectionLock;
    std::shared_ptr<std::string> errorBuffer = std::make_shared<std::string>();
    std::atomic<uint16_t> capabilities{0};
    // 0 not yet known, 1 the user name is sent unchanged, 2 split at its first "@".
    std::atomic<int> loginMode{0};
    std::atomic<char> hierarchyDelimiter{0};
    std::atomic<uint32_t> statusChecksum{0};
    // A secret renewed during a key-chain check (a new OAuth access token), taken by the login.
    std::string renewedSecret;
    // Live updates: switched on by the profile, off by DisableAutoupdateNotifications; while off
    // a running IDLE is aborted and not restarted and the poll compares nothing.
    std::atomic<bool> liveUpdate{false};
    // Consecutive IDLE transfers that ended in an error; 10 ends the restarts.
    std::atomic<int> idleFailures{0};
    // An IDLE transfer runs or is being restarted: a second enable opens no connection.
    std::atomic<bool> idleRunning{false};
    // Threads that follow an IDLE transfer; disabling waits until none is left.
    std::atomic<int> idleThreads{0};
    std::mutex liveLock;
};

// What a command body gets: the request prepared for the store's connection (URL with the
// mailbox, credentials, cancel hook) with the connection lock held.
class AutoCurlLock {
public:
    AutoCurlLock(std::shared_ptr<IMAPAssetStoreInternal> connection, DVIMAP::IMAPRequest& request);
    DVIMAP::IMAPRequest& Request() { return request_; }
    // Runs the request on the store's connection.
    CURLcode Perform();
    // Runs a copy of the request on its own thread (on the store's kept connection when it is idle).
    boost::future<CURLcode> PerformAsync(DVIMAP::IMAPRequest request);

private:
    std::shared_ptr<IMAPAssetStoreInternal> connection_;
    std::unique_lock<std::recursive_mutex> hold_;
    DVIMAP::IMAPRequest& request_;
};

using IMAPCommandBody = std::function<CURLcode(AutoCurlLock&)>;

// Values of the account's delete option.
enum IMAPDeleteOption : int {
    IMAPDeleteMarkOnly = 0,
    IMAPDeletePermanently = 1,
    IMAPDeleteMoveToTrash = 2,
};

class IMAPAssetStore : public ServerAssetStoreBase, public CredentialVerifier {
public:
    IMAPAssetStore(std::shared_ptr<ServerConfiguration> configuration, const std::u16string& displayName,
                   const std::u16string& databasePath, int storeType);
    ~IMAPAssetStore() override;

    // Asset store.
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
    int GetCredentialStatus() override { return credentialStatus_.load(); }
    void DisableAutoupdateNotifications() override;
    // IDLE with NOTIFY, else IDLE on INBOX and the poll, else the poll alone; a second call
    // while IDLE runs changes nothing.
    void EnableAutoupdateNotifications() override;
    // The poll's interval (180 s) and the pause after a failed IDLE (10 s); tests shorten them.
    static void SetLiveUpdateTimings(std::chrono::milliseconds pollInterval, std::chrono::milliseconds retryPause);
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter) override;
    void WriteSchemaVersion() override;

    // Server store.
    std::shared_ptr<ServerConfiguration> GetServerConfiguration() override;
    void SetServerConfiguration(std::shared_ptr<ServerConfiguration> configuration) override;
    void SetTokenRefresher(std::shared_ptr<IOAuthTokenRefresher> refresher) override;

    // The key chain's check of credentials: the login of Authenticate. The context, when given,
    // is the ILogger to write to.
    int Check(const std::string& account, const std::string& secret,
              const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
              const std::shared_ptr<void>& context) override;

    // One CAPABILITY exchange with these credentials on a connection of their own; the set-up
    // test of a configuration calls it directly. A renewed OAuth access token replaces the
    // second line of `secret`. 0, 1, 2, 4 or 5 (see MapIMAPCurlResult).
    int Authenticate(const std::string& userName, std::string& secret,
                     const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                     const std::shared_ptr<DraveneCommon::ILogger>& logger);
    int Login(bool interactive, const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
              const std::shared_ptr<DraveneCommon::ILogger>& logger);
    // Runs one command body on the store's connection with `mailboxPath` (URL-encoded, empty for
    // the account) after the host in the URL. A refused login during the command leads to one
    // interactive login and one repeat; a mailbox the server refuses to select is failure 2 and
    // asks for nothing.
    int RunCommand(const IMAPCommandBody& command, const std::string& mailboxPath,
                   const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                   const std::shared_ptr<DraveneCommon::ILogger>& logger);
    // Logs in first (not interactive) while the capabilities are unread.
    uint16_t GetCapabilities();
    char GetHierarchyDelimiter() const { return connection_->hierarchyDelimiter.load(); }
    uint32_t GetStatusChecksum() const { return connection_->statusChecksum.load(); }
    int GetLoginMode() const { return connection_->loginMode.load(); }
    std::shared_ptr<IMAPAssetFolder> GetINBOXFolder();

    // The item history and the delete option.
    int ResetFolderHistory(const std::string& folderId);
    // 2 when stored, else what the server offers: deleting needs MOVE or UIDPLUS; without either
    // only marking (0) exists.
    int GetDeleteOption();
    bool SetDeleteOption(int option);
    // The Trash mailbox quoted and escaped for a command, or "\"\"" when there is none.
    std::string GetTrashMailboxArgument();

    // 0 success, 1 cancelled, 2 failure, 4 network, 5 credentials refused; lines only with a log.
    static int MapIMAPCurlResult(CURLcode code, const std::shared_ptr<DraveneCommon::ILogger>& logger);
    // "imap[s]://host:port/" followed by the path.
    std::string ServerURL(const std::string& mailboxPath);
    // An answer that has begun and then brings fewer than `bytesPerSecond` over `seconds` ends
    // its command as a network failure named in the log; 0 turns the floor off. 100 bytes a
    // second over a minute unless set.
    void SetSlowAnswerFloor(long bytesPerSecond, long seconds);
    // The "[Error] " line of an answer the program refused (the reason names the command), with
    // the server it came from.
    void LogRefusedAnswer(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& reason);

private:
    void SetIMAPLoginOptions(DVIMAP::IMAPRequest& request, const std::string& userName, const std::string& secret);
    void InstallCancelHook(DVIMAP::IMAPRequest& request, const std::shared_ptr<DraveneCommon::ICancelable>& cancel);
    int PrepareFoldersLocked(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                             std::shared_ptr<DraveneCommon::ICancelable> cancel,
                             std::shared_ptr<DraveneCommon::ILogger> logger);
    void CreateTables();
    // True when IDLE runs with NOTIFY set.
    bool StartIdle(bool notify);
    void OnIdleFinished(CURLcode code);
    void ScheduleLiveUpdatePoll();
    void LiveUpdatePoll();

    std::shared_ptr<ServerConfiguration> configuration_;
    std::atomic<int> credentialStatus_{0};
    std::atomic<long> slowAnswerBytes_{100};
    std::atomic<long> slowAnswerSeconds_{60};
    std::shared_ptr<IOAuthTokenRefresher> refresher_;
    std::shared_ptr<IMAPAssetFolder> inbox_;
    std::shared_ptr<IMAPAssetStoreInternal> connection_ = std::make_shared<IMAPAssetStoreInternal>();
    // The scheduler holds it weakly: dropping it ends the poll.
    std::shared_ptr<IDVInvocation> liveUpdateInvocation_;
};

// The folder-list command of folder discovery for these capabilities.
std::string IMAPFolderListCommand(uint16_t capabilities);
// The CRC-32 over the "* STATUS" lines of a folder-list answer, as folder discovery keeps it;
// `any` tells whether there was one.
uint32_t IMAPStatusLinesChecksum(std::string_view answer, bool* any);

// Writes one line to the operation's log with both of its flags set.
void LogIMAPLine(const std::shared_ptr<DraveneCommon::ILogger>& logger, const std::string& line);

// Splits at line feeds (runs count as one, empty parts dropped).
std::vector<std::string> SplitIMAPSecretLines(const std::string& secret);

}  // namespace DraveneMIMEEngineCommon
