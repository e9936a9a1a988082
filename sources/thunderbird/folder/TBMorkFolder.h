// One folder of a Thunderbird or Postbox profile: an mbox file (or a maildir directory) with its
// Mork summary beside it. The folder keeps one row per message in the store's message table,
// brings those rows up to date with the summary, and cuts messages out of the mbox file.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "core/sqlite/SQLiteWriteGroup.h"
#include "sources/thunderbird/folder/MorkAssetRecord.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class TBMboxFile;

class TBMorkFolder : public AssetFolderBase {
public:
    // Registers the folder's row in the store's folder table under its id at construction, so
    // build it under its real parent.
    TBMorkFolder(const std::u16string& mboxPath, const std::u16string& name, std::weak_ptr<IAssetStore> store,
                 std::weak_ptr<AssetFolderBase> parent, sqlite3* database, int serverKind);
    ~TBMorkFolder() override;

    // The message count of the summary, taken when first asked for after this (or by the next
    // synchronisation, which reads the summary anyway): opening a profile parses no summary.
    int RefreshProperties() override;
    // With the error bit when the folder's mbox file holds mail but its summary is missing: the
    // folder's messages are listed through the summary alone, so the folder cannot be read and a
    // backup must say that it left it out.
    uint16_t GetAttributes() override;
    uint64_t GetAssetCount() override;
    // Kind 0 lists every current message, kind 1 the pending changes; other kinds give nothing.
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // 0 done (an unknown id leaves the asset untouched), 1 cancelled.
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    // A non-zero status forgets the folder's rows (every message is new again); 0 marks every
    // pending row as new. 0 done, 1 cancelled.
    int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) override;
    std::string GetSyncToken() override;
    // Ids of the current messages whose content is not held locally.
    std::list<std::string> GetAssetIdList(CancelPtr cancel, LoggerPtr logger) override;
    bool SetFolderId(const std::string& folderId) override;
    [[noreturn]] std::u16string MapFileName(const std::shared_ptr<IAsset>& asset);
    bool ShouldHandleThisFile(const std::u16string&) { return false; }

    // 0 rows current (or the summary unreadable), 1 cancelled, 2 no summary file. Writes the
    // open group of status write-backs first.
    int SyncWithSummary(const CancelPtr& cancel);
    // A walk's new state for one message row (StatusDeleted removes the row), written with the
    // rest of its group: see FlushStatusWrites. `rowId`, when known, is the row's `ROWID` as the
    // walk loaded it: the row is found by it while it still holds the message.
    void RecordStatus(uint32_t assetUid, int status, int64_t rowId = 0);
    // Writes the recorded states not yet written, in one savepoint. Everything that reads the
    // rows' states or changes the rows calls it first (the sync, the loads, the walk's end), so a
    // late group never overwrites a newer state. When the store is gone or has closed its
    // database the group is dropped: its messages stay pending and are offered again. Not to be
    // called while holding the connection's mutex (the group's lock is taken first).
    void FlushStatusWrites();
    // The message's e-mail item, or the display-detail placeholder (asset flags 4).
    std::shared_ptr<IAsset> MakeMessageAsset(const MorkAssetRecord& record);
    // Closes the mbox file; the next read opens it again.
    void ResetMessageFile();

    // Writes the open status group first.
    std::vector<MorkAssetRecord> LoadRecords(const std::string& tail);
    const std::u16string& GetMboxPath() const { return mboxPath_; }
    const std::u16string& GetSummaryPath() const { return summaryPath_; }
    int GetServerKind() const { return serverKind_; }
    int64_t GetFolderRowId() const { return folderRowId_; }
    sqlite3* GetDatabase() const { return database_; }

private:
    struct StatusWrite {
        uint32_t assetUid;
        int status;
        int64_t rowId;
    };

    void RegisterFolderRow();
    void WriteStatusGroup(sqlite3* db, const std::vector<StatusWrite>& group) const;
    // The connection while the store still holds it open, else null.
    sqlite3* LiveDatabase();
    // The summary's message count, read from the summary file.
    void CountSummary();
    std::shared_ptr<IAsset> Placeholder(const MorkAssetRecord& record) const;
    std::shared_ptr<IAsset> MaildirAsset(const MorkAssetRecord& record);
    std::shared_ptr<TBMboxFile> OpenMessageFile();
    // The mbox file kept open by the reads of a walk, or empty.
    std::shared_ptr<TBMboxFile> OpenedMessageFile();

    std::u16string mboxPath_;
    std::u16string summaryPath_;
    sqlite3* database_;
    int serverKind_;
    int64_t folderRowId_ = -1;
    bool countPending_ = false;
    std::mutex messageFileLock_;
    std::shared_ptr<TBMboxFile> messageFile_;
    DraveneCommon::SQLiteWriteGroup<StatusWrite> statusWrites_;
};

}  // namespace DraveneMIMEEngineCommon
