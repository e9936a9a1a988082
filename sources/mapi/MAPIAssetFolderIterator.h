// Lists the items of one MAPI folder for a backup run. The folder's rows of the store's state
// table are first brought up to date by a full scan of its contents table (skipped in mode 1 for
// a folder whose changes the store's advise sink has been recording since its last scan); the
// listing is then a live SELECT over those rows, each item opened and wrapped in its asset when
// asked for. Mode 1 lists only the new, modified and deleted items and records each one as backed
// up as the caller steps past it (unless the caller reports that its copy failed: it is then
// listed again by the next run); mode 0 lists every item and writes no state of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/FailedItemIterator.h"
#include "core/sqlite/SQLiteStatement.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class MAPIAssetFolder;
class MAPIAssetStore;

class MAPIAssetFolderIterator : public IAssetIterator, public IFailedItemIterator {
public:
    MAPIAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                            std::shared_ptr<MAPIAssetFolder> folder, int mode);

    // 0 ready (also for the root and for a folder whose items are left out), 1 cancelled, 2 failed
    // (the contents table could not be read, or the store gives no long-term entry ids). A failed
    // or cancelled start keeps nothing of its scan and may be tried again.
    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    // Mode 1: records the current item as backed up (or forgets it when it was reported deleted),
    // unless its Dereference failed; then moves on.
    void Increment() override;
    // Moves on and leaves the current row as it is: its copy failed, so the next run lists it.
    void IncrementAfterFailure() override;
    bool HasCurrent() override { return hasCurrent_; }
    // Mode 1: the folder's rows still to report; otherwise the folder's item count.
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    // Brings the folder's rows up to date with its contents table, in one savepoint.
    int Scan(sqlite3* db, const std::string& folderId);
    // Reads the current row of the listing, if any.
    void ReadCurrent(int stepResult);

    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<MAPIAssetFolder> folder_;
    std::shared_ptr<MAPIAssetStore> store_;
    bool initialized_ = false;
    bool hasCurrent_ = false;
    int mode_;
    DraveneCommon::SQLiteStatement listing_;
    std::string currentEntry_;
    int currentState_ = 0;
    int64_t currentRow_ = 0;
    // The time the current row knows from the folder's table (0 when none).
    int64_t rowTime_ = 0;
    // What the last Dereference of the current row found: its modification time, kItemGone when
    // it was reported deleted, kNotRead when it could not be read (or was not asked for).
    int64_t currentTime_;
};

// The asset type the items of a folder kind are listed as.
int MAPIAssetTypeOfFolderKind(int folderKind);

}  // namespace DraveneMIMEEngineCommon
