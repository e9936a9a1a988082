// A folder of a view-cache store: one FoldersV1 row, its items in the detail tables, and the
// backed-up items read back through the store's backing stores. Read-only objects describe the
// tree at a moment (asOfTime); the live tree is made of DVViewCacheAssetFolderMutable.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "assets/AssetFolderBase.h"
#include "assets/ItemReport.h"
#include "assets/mime/GMimeForward.h"
#include "stores/viewcache/ViewCacheTaskAccess.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetStore;

class DVViewCacheAssetFolder : public AssetFolderBase,
                               public VMRAppCommon::ITaskViewCacheFolder,
                               public IItemSummarySource {
public:
    // asOfTime: -1 the live tree (counts as stored), 0 now (counted from the live rows), above 0
    // the backup as it stood at that moment (seconds since 1970).
    DVViewCacheAssetFolder(sqlite3* database, std::weak_ptr<IAssetStore> store,
                           std::weak_ptr<AssetFolderBase> parent, bool rootFlag, int64_t rowId, int64_t asOfTime);
    ~DVViewCacheAssetFolder() override;

    uint64_t GetAssetCount() override { return static_cast<uint64_t>(contentCount.load()); }
    // The deleted items.
    uint64_t GetUnreadCount() override { return static_cast<uint64_t>(deletedCount.load()); }
    // The uncached items.
    uint64_t GetFlaggedCount() override { return static_cast<uint64_t>(partialCount.load()); }
    std::u16string GetDisplayName() override { return folderName; }
    int LoadSubFolders() override;
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // Tries the backing stores in order and stops at the first that gives the item.
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    void SetAttributes(uint16_t attributes, CancelPtr cancel, LoggerPtr logger) override;
    // The restore and delete tasks read items by their backup id through these two.
    int RetrieveBackupAsset(const std::string& backupTrackId, CancelPtr cancel, LoggerPtr logger,
                            std::shared_ptr<IAsset>& asset) override;
    std::string GetSourceAssetTrackId(const std::string& backupTrackId) override;
    // From the item's index record (by its backup id): what names it when its copy cannot be read.
    bool SummarizeItem(const std::string& backupTrackId, ItemSummary& summary) override;

    virtual void AddSelectedRow(int64_t rowId);
    virtual void RemoveSelectedRow(int64_t rowId);
    virtual std::set<int64_t> GetSelectedRows();
    // 0 with the outputs set, 2 when the folder holds no item of that backup id.
    virtual int FindItemByBackupTrackId(const std::string& backupTrackId, std::string& sourceTrackId,
                                        int64_t& rowId);
    virtual void ClearSelectedRows();

    // The first detail table (in DetailTables order) holding the id in this folder; empty and
    // type 0 when none does.
    std::string FindDetailTable(const std::string& trackId, bool bySourceId, int& assetType);
    // The folder itself, then its subtree depth first.
    static std::shared_ptr<DVViewCacheAssetFolder> FindFolderByRowID(std::shared_ptr<IAssetFolder> folder,
                                                                      int64_t rowId);
    void RecountFolder(bool deleted, bool partial, bool content);
    void WriteFolderCounts();
    std::u16string BuildDisplayName();
    // Sets the stored name and the display name in memory only (the tree of a past moment).
    void RestoreName(const std::u16string& name);
    // Sets the attribute word in memory only, without the notification of SetAttributes.
    void RestoreAttributes(uint16_t attributes);

    int64_t GetRowId() const { return rowId; }
    int64_t GetAsOfTime() const { return asOfTime; }
    sqlite3* GetCacheDatabase() const { return database; }
    // The detail table the folder iterators read for this folder's type; empty for none.
    std::string GetIteratorDetailTable();
    // The asset type reported for the folder's type.
    int GetFolderAssetType();

protected:
    // The child object for a sub-folder row: a read-only folder of the same moment here.
    virtual std::shared_ptr<DVViewCacheAssetFolder> MakeSubFolder(int64_t childRowId);
    std::shared_ptr<DVViewCacheAssetStore> GetViewCacheStore();

    sqlite3* database;
    int64_t rowId;
    std::u16string folderName;
    std::atomic<int64_t> contentCount {0};
    std::atomic<int64_t> deletedCount {0};
    std::atomic<int64_t> partialCount {0};
    std::set<int64_t> selectedRows;
    uint32_t contentNotifyCounter = 0;
    uint32_t contentNotifyInterval = 0;
    int64_t asOfTime;

private:
    void ReadRow();
    void CountRowsAtTime();
};

class DVViewCacheAssetFolderMutable : public DVViewCacheAssetFolder {
public:
    DVViewCacheAssetFolderMutable(sqlite3* database, std::weak_ptr<IAssetStore> store,
                                  std::weak_ptr<AssetFolderBase> parent, bool rootFlag, int64_t rowId);

    // Tree changes, item flags, expiry and removal (folders/ and flags/). A change is made in the
    // backing stores first, then in memory and the folder row, then written to FolderHistory.
    int CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId, CancelPtr cancel,
                          LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created) override;
    // The argument is the id the deleted folder takes.
    int DeleteAssetFolder(const std::string& newFolderId, CancelPtr cancel, LoggerPtr logger) override;
    int RenameAssetFolder(const std::u16string& newName, CancelPtr cancel, LoggerPtr logger) override;
    int MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParent, CancelPtr cancel, LoggerPtr logger) override;
    // Every version of the item's source item in this folder; rowsChanged: the rows changed.
    virtual int SetItemsDeletedFlag(const std::string& backupAssetTrackId, const std::string& detailTable,
                                    int64_t& rowsChanged);
    virtual int ClearItemsDeletedFlag(const std::string& backupAssetTrackId, const std::string& detailTable,
                                      int64_t& rowsChanged);
    // time: seconds since 1970 for the history row (and a deletion's expiry), 0 for now.
    virtual int CreateFolder(const std::u16string& name, int folderType, const std::string& folderId,
                             bool inBackingStores, CancelPtr cancel, LoggerPtr logger,
                             std::shared_ptr<IAssetFolderMutable>& created, int64_t time);
    virtual int DeleteFolder(bool inBackingStores, const std::string& newFolderId, CancelPtr cancel, LoggerPtr logger,
                             int64_t time);
    virtual int RenameFolder(const std::u16string& newName, bool inBackingStores, CancelPtr cancel, LoggerPtr logger,
                             int64_t time, bool writeRow);
    // Always 0. writeRecord: store an Action record for each id that changed.
    virtual int UpdateAssetFlags(const std::vector<std::string>& backupAssetTrackIds, CancelPtr cancel, uint16_t mask,
                                 bool set, bool writeRecord);
    // 0; 2 when the id is not in this folder; with writeRecord the record's result.
    virtual int SetExpiryTime(const std::string& sourceAssetTrackId, int64_t time, bool writeRecord);
    // 0, or the first failure of the permanent deletion (no row is then removed).
    virtual int PurgeDeletedItems(ProgressPtr progress, CancelPtr cancel);
    virtual void RefreshCounts();
    virtual void ChangeFolderUid(const std::string& newFolderId);
    int MoveFolder(std::shared_ptr<IAssetFolderMutable> newParent, bool inBackingStores, CancelPtr cancel,
                   LoggerPtr logger, int64_t time);
    void SetItemsPartialFlag(const std::string& sourceAssetTrackId, bool set);
    void AddFolderHistory(int action, const std::string& argument, int64_t time);

    // The view cache does not map source files.
    std::u16string MapFileName(const std::shared_ptr<IAsset>&) { return u"Not mapped yet"; }
    bool ShouldHandleThisFile(const std::u16string&) { return true; }

    // Copying items into the backup (copy/): each backing store gets the item (or an alias of an
    // identical stored one), then the item's rows are written. One savepoint per item, rolled back
    // when the rows could not be written, so the previous version then stays current.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Records an item the backup already holds under its backup id (a re-index); nothing goes
    // into the backing stores. 0 when indexed or already indexed under that id, else 2. A folder of
    // the generic type takes the item's.
    int IndexArchivedAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, LoggerPtr logger, CancelPtr cancel,
                           const std::string& sourceId, const std::string& backupId, int64_t creationTime);
    // 0 when the copy status is 0, 1 or 2, else 2. A folder of the generic type takes the item's.
    virtual int RegisterAsset(std::shared_ptr<IAsset> asset, void* ignored, LoggerPtr logger, CancelPtr cancel,
                              const std::string& sourceId, const std::string& existingBackupId, int64_t creationTime);
    // The item in its stored form (RFC 822, vCard, iCalendar); the output is empty unless 0. It
    // may be the item's own bytes, shared: it is never to be changed.
    int CopyAssetIntoBackup(std::shared_ptr<IAsset> asset, CancelPtr cancel, LoggerPtr logger,
                            std::shared_ptr<std::vector<uint8_t>>& output);
    void CopySingleAssetInternal(AssetCopyResult& result, std::shared_ptr<IAsset> asset, std::shared_ptr<void> optional,
                                 LoggerPtr logger, CancelPtr cancel, const std::string& sourceId,
                                 const std::string& existingBackupId, int64_t creationTime);
    struct StoredVersion {
        std::string matchingBackupId;
        std::string newestBackupId;
        int64_t newestFlags = 0;
        int64_t newestExpiry = 0;
    };
    StoredVersion FindStoredVersion(const std::shared_ptr<IAsset>& asset, const std::string& sourceId,
                                    uint32_t itemHash);
    // False when no stored item has the same content.
    bool FindDuplicateByHash(const std::shared_ptr<IAsset>& asset, uint32_t itemHash, uint64_t size,
                             std::string& backupId, int64_t& folderRowId);
    // 0 when the item's rows and its meta record were written, else 2. An item of another type than
    // e-mail, contact or event gets its GeneralAssetDetailsV1 row (named by `displayName`) when it
    // has a backup id, and no meta record: the journal has no record form for it.
    int IndexAsset(int assetType, uint32_t itemHash, int64_t newestFlags, const std::string& newestBackupId,
                   const std::u16string& displayName, GMimeMessage* message,
                   const std::shared_ptr<std::vector<uint8_t>>& bytes, const std::string& sourceId,
                   const std::string& backupId, uint16_t itemFlags, int64_t creationTime);
    virtual void PostContentUpdate();
    // The Action record goes into the meta journal and, as a hidden item of the asset type's
    // archive type, into each backing archive store. The result of the last store handled: 0
    // when its item was pushed, else 2.
    int StoreActionRecord(int assetType, const std::string& record);
    // The headers of a backed-up e-mail rebuilt from its rows; empty for other kinds and unknown
    // ids. Throws std::bad_cast for an id that is not an item address.
    std::shared_ptr<std::vector<uint8_t>> RecoverCachedMessage(const std::string& backupTrackId);

protected:
    std::shared_ptr<DVViewCacheAssetFolder> MakeSubFolder(int64_t childRowId) override;
};

}  // namespace DraveneMIMEEngineCommon
