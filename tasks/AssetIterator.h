// The walk of an asset task's run over its items: expands the folder list into items, then visits
// the pending items one by one, resolving for each its agent, its profile (whose stores it holds
// open, one profile at a time), the view-cache folder and, for a delete, the source folder, and
// marks each item processed when the run moves past it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetFolder.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/Retry.h"
#include "core/threads/CancelableFunc.h"
#include "core/types/OperationResultCode.h"
#include "tasks/TaskServices.h"

struct sqlite3;

namespace AssetTaskLocal {

using DraveneCommon::OperationResultCode;

class AssetIterator {
public:
    using Filter = std::vector<std::pair<std::string, std::string>>;

    // snapshotTime < 0: the view cache as it is now.
    AssetIterator(sqlite3* workDatabase, Filter filter, bool deleteMode, std::shared_ptr<DraveneCommon::ILogger> log,
                  int64_t snapshotTime);
    ~AssetIterator();
    AssetIterator(const AssetIterator&) = delete;
    AssetIterator& operator=(const AssetIterator&) = delete;

    // Builds the item list and stands on the first pending item.
    OperationResultCode Initialize();
    // Marks the current item processed and stands on the next pending one.
    OperationResultCode Next();
    // Stands on the next pending one and leaves the current item pending (a later run tries it
    // again).
    OperationResultCode PassOver();

    // An item as its row is marked processed.
    struct Row {
        std::string agent;
        std::string profile;
        std::string folder;
        std::string trackId;
    };
    Row CurrentRow() const { return {rowAgent_, rowProfile_, rowFolder_, currentTrackId_}; }
    // Stands on the next pending item without marking the current one (whose outcome is not
    // known yet), but only when that item lies in the same folder of the same profile: true
    // then. False, with the iterator where it was, when the next pending item lies elsewhere or
    // there is none; Next goes on from there as always.
    bool ReadAhead();
    // Marks an item processed that the iterator has moved past with ReadAhead.
    void MarkProcessed(const Row& row);
    void Reset();

    bool IsPositioned() const { return positioned_; }
    int64_t GetItemCount() const { return itemCount_; }
    // Rows passed over because their agent, profile or folder is gone.
    int64_t GetSkippedRowCount() const { return skippedRows_; }
    const std::string& GetCurrentTrackId() const { return currentTrackId_; }
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> GetCurrentFolder() const { return currentFolder_; }
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> GetCurrentSourceFolder() const
    {
        return currentSourceFolder_;
    }
    // The current item's track id in the source store; empty when there is none.
    std::string GetSourceAssetId();
    // The backed-up copy of the current item.
    int RetrieveCurrentAsset(std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset);
    // Recreates the current folder's path under the target folder.
    OperationResultCode MapTargetFolder(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> targetStore,
                                        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> targetFolder,
                                        const std::string& idPrefix,
                                        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& mapped);

    // Folders of the list that hold no item (found by the last Initialize; none with search
    // terms, which select items, not folders).
    bool HasEmptyFolders() const { return !emptyFolders_.empty(); }
    // Recreates each of them under the target folder, as MapTargetFolder does for an item's
    // folder, so that a folder is kept, empty or not. The iterator no longer stands on an item.
    OperationResultCode MapEmptyFolders(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> targetStore,
                                        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> targetFolder,
                                        const std::string& idPrefix);

    // Raised by the owning run's control hook: ends waits and store operations.
    void RaiseStop();
    std::shared_ptr<DraveneCommon::CancelableFunc> GetCancelToken() const { return cancel_; }

    static std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> FindFolderById(
        const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& root, const std::string& folderId);

private:
    enum class Resolve { Found, Gone, Failed };

    OperationResultCode Expand();
    // The agent and profile of a row: Gone (with the reason) when either no longer exists.
    Resolve ResolveProfile(const std::string& agentUID, const std::string& profileUID, std::string& reason);
    OperationResultCode SetMembers(const std::string& agentUID, const std::string& profileUID,
                                   const std::string& folderUID, std::string& goneReason);
    OperationResultCode OpenProfileStores();
    OperationResultCode TakeViewCacheRoot(std::shared_ptr<DraveneCommon::ICancelable> cancel);
    void ReleaseProfile();
    void Log(const std::string& text);
    void MarkRow(const std::string& agentUID, const std::string& profileUID, const std::string& folderUID,
                 const std::string& trackId);

    sqlite3* db_;
    Filter filter_;
    bool deleteMode_;
    std::shared_ptr<DraveneCommon::ILogger> log_;
    int64_t snapshotTime_;

    std::vector<std::array<std::string, 3>> emptyFolders_;
    // The reasons already logged for rows passed over: one line per gone folder, profile or agent.
    std::set<std::string> reportedGone_;
    int64_t itemCount_ = 0;
    int64_t skippedRows_ = 0;
    bool positioned_ = false;
    std::atomic<bool> stop_ {false};
    DraveneCommon::RetryWakeUp wakeUp_;
    std::shared_ptr<DraveneCommon::CancelableFunc> cancel_;

    std::shared_ptr<VMRAppCommon::ITaskAgent> agent_;
    std::shared_ptr<VMRAppCommon::ITaskProfile> profile_;
    bool storesOpen_ = false;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> viewCacheStore_;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> viewCacheRoot_;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> sourceStore_;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> currentFolder_;
    std::string currentFolderUID_;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> currentSourceFolder_;

    DraveneCommon::SQLiteStatement select_;
    DraveneCommon::SQLiteStatement update_;
    // The row the iterator stands on, as read: marking uses these four values.
    std::string rowAgent_;
    std::string rowProfile_;
    std::string rowFolder_;
    std::string currentTrackId_;
    // The row ReadAhead stepped to and left for Next; or the end it met (the step's code).
    std::optional<std::array<std::string, 4>> aheadRow_;
    std::optional<int> aheadEnd_;
};

}  // namespace AssetTaskLocal
