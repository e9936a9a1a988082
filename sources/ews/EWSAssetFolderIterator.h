// The item iterator of one Exchange folder and the engine of incremental backup: Initialize
// merges the folder's SyncFolderItems feed into the persistent change list
// (EWSAssetStore.FolderQueryState), Dereference fetches one item at a time, Increment records the
// outcome of the row just delivered. An interrupted walk resumes at the next run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/Asset.h"
#include "assets/AssetIterator.h"
#include "assets/FailedItemIterator.h"
#include "core/sqlite/SQLiteStatement.h"

namespace DraveneCommon {
class IProgressPresenter;
}

namespace DraveneMIMEEngineCommon {

class EWSAssetFolder;

class EWSAssetFolderIterator : public IAssetIterator, public IFailedItemIterator {
public:
    // Mode 0 lists every item that is not marked deleted; mode 1 every row not yet handled.
    EWSAssetFolderIterator(std::shared_ptr<DraveneCommon::IProgressPresenter> passThrough, CancelPtr cancel,
                           LoggerPtr logger, std::shared_ptr<EWSAssetFolder> folder, int mode);
    ~EWSAssetFolderIterator() override;

    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    // Moves on and leaves the current row as it was, new or modified: its copy failed, so the
    // next run delivers it again.
    void IncrementAfterFailure() override;
    bool HasCurrent() override { return current_; }
    // Always 0 items: the walk's length is GetUnitCount's.
    int GetTotalCount(uint64_t* count) override;
    // The items to process: rows not yet handled (mode 1) or the folder's TotalCount (mode 0).
    int GetUnitCount(uint64_t* count);
    AssetMetaInfo GetMetaInfo() override;

    // Changes asked for per SyncFolderItems request, and the most requests one Initialize sends.
    static constexpr int kMaxChangesReturned = 512;
    static constexpr int kMaxFeedPages = 100000;

private:
    struct Row {
        std::string itemId;
        std::string itemType;
        int64_t processed = 0;
    };

    int DownloadFeed(void* service, std::string& syncState, bool fullResync);
    // Moves to the next row of the change list; false at the end.
    bool FetchRow();

    std::shared_ptr<DraveneCommon::IProgressPresenter> passThrough_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<EWSAssetFolder> folder_;
    bool current_ = false;
    bool initialized_ = false;
    int mode_;
    DraveneCommon::SQLiteStatement iteration_;
    DraveneCommon::SQLiteStatement markHandled_;
    DraveneCommon::SQLiteStatement deleteRow_;
    std::vector<Row> rows_;
    size_t next_ = 0;
    std::string lastItemId_;
    bool pageWasShort_ = false;
    Row row_;
    // What Increment does to the current row in mode 1: 0 handled, 3 delete, else unchanged.
    int rowOutcome_ = 1;
};

}  // namespace DraveneMIMEEngineCommon
