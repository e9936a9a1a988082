// An Apple Mail data folder read through Apple's "Envelope Index" SQLite database (store kind 0).
// The index is opened read-only beside the store's own state database, which keeps the history of
// every mailbox's messages (`AppleMailDBStoreSQLITE.FolderAssetHistory`) for incremental passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "core/watch/FSWatcher.h"
#include "core/watch/NotificationListener.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class AppleMailAssetFolderSQLITE;
class DelayedCBInvoker;

class AppleMailDBStoreSQLITE : public AssetStoreBase, public DraveneCommon::NotificationListener {
public:
    // An empty display name becomes "Apple Mail Store". The Envelope Index is looked for at once.
    AppleMailDBStoreSQLITE(const std::u16string& storePath, const std::u16string& displayName, int unused,
                           const std::u16string& databasePath);
    ~AppleMailDBStoreSQLITE() override;

    // 0 open, 1 cancelled, 2 failed, 4 the index stayed locked by another process for the busy
    // time-out (try again later), or the base's non-zero result.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                   std::shared_ptr<DraveneCommon::ICancelable> cancel) override;
    bool SupportsContentType(int folderType) override;
    // Profiles of versions that kept no partial-item marks get them from this store on upgrade.
    bool NeedsFolderRemapOnUpgrade() override { return true; }
    // The folder tree from the index's `mailboxes` table: 0, 2 when the table cannot be read, 4
    // when it stayed locked.
    int PrepareFolders(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                       std::shared_ptr<DraveneCommon::ICancelable> cancel,
                       std::shared_ptr<DraveneCommon::ILogger> logger) override;
    // Watches the index's folder for changes of the index and its -wal and -shm files; one
    // content notification follows a burst of changes once it has been quiet for the delay.
    void EnableAutoupdateNotifications() override;
    void DisableAutoupdateNotifications() override;
    void OnFileAdded(std::u16string path) override;
    void OnFileModified(std::u16string path) override;
    // Empties the history of one folder (or of all for an empty id), so that its next pass finds
    // every message new. Always 0.
    int ClearAssetQuery(const std::string& folderId) override;
    // Records which messages of this source the other store already holds: 0, 2 when either store
    // is closed or the preference cannot be read, or the other store's iterator result.
    int MapSourceStoreStatus(std::shared_ptr<IAssetStore> other, const MetaInfoFilter& filter) override;
    // Upgrades an older state database: below schema 160927 (with a readable index) mapping is
    // frozen; up to 212809 the tables of the earlier design are dropped; then the schema is written.
    void WriteSchemaVersion() override;
    // Renames folder ids in the earlier design's query-state table, then the base's migration.
    int MigrateFolderStateTable(FolderIdMigrationMap map) override;

    // The identity of a message row: its `message_id`, the synthetic "com.dravene.applegen-<date
    // sent>+<size>" for a message_id of 0, or empty.
    std::string GetMessageUID(int64_t messageRowId);
    // The message row of an identity within a mailbox (any of the three identity forms); 0 when none.
    int64_t GetFileId(const std::string& identity, int64_t mailbox);
    std::shared_ptr<AppleMailAssetFolderSQLITE> FindFolderByMailboxRowId(int64_t mailboxRowId);
    int GetDefaultFolderForKind(int kind, int unused, std::shared_ptr<IAssetFolder>& folder);
    sqlite3* GetEnvelopeIndexDB() { return envelopeIndex_; }

    int GetMailDataVersion() const { return mailDataVersion_; }
    // Empty unless the index's 'UUID' has the 36-character UUID form.
    const std::u16string& GetEnvelopeIndexUUID() const { return envelopeIndexUUID_; }
    int64_t GetEnvelopeIndexVersion() const { return envelopeIndexVersion_; }
    int64_t GetEnvelopeIndexMinorVersion() const { return envelopeIndexMinorVersion_; }
    const std::u16string& GetEnvelopeIndexPath() const { return envelopeIndexPath_; }

    // How long a locked index is waited for before OpenStore answers 4, and the quiet period of
    // change notifications; tests shorten both.
    void SetBusyTimeout(int milliseconds) { busyTimeoutMs_ = milliseconds; }
    void SetChangeDelay(int64_t seconds) { changeDelaySeconds_ = seconds; }
    std::shared_ptr<DelayedCBInvoker> GetChangeInvoker() { return changeInvoker_; }

    static const char* const kHistoryTable;
    static const char* const kSchemaFreezePreference;

private:
    void CloseEnvelopeIndex();
    int ReadProperties();
    void AddMailboxRow(int64_t rowId, const std::string& url);
    void AddMailboxFolderChain(const std::shared_ptr<AppleMailAssetFolderSQLITE>& parent,
                               const std::vector<std::u16string>& elements, size_t index, int64_t rowId,
                               const std::u16string& extension, const std::u16string& layoutFolder);
    bool IsWatchedName(const std::u16string& path) const;
    void TriggerChange(const std::u16string& path);

    sqlite3* envelopeIndex_ = nullptr;
    int64_t envelopeIndexVersion_ = -1;
    int64_t envelopeIndexMinorVersion_ = -1;
    std::u16string envelopeIndexUUID_;
    int mailDataVersion_ = 0;
    std::vector<std::shared_ptr<DraveneCommon::FSWatcher>> watchers_;
    std::u16string envelopeIndexPath_;
    std::map<std::u16string, std::u16string> accountFolders_;
    std::map<std::u16string, std::u16string> displayNames_;
    std::shared_ptr<DelayedCBInvoker> changeInvoker_;
    std::atomic<int> busyTimeoutMs_ {30000};
    std::atomic<int64_t> changeDelaySeconds_ {30};
};

}  // namespace DraveneMIMEEngineCommon
