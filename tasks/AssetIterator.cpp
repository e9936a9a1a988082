#include "tasks/AssetIterator.h"

#include <sqlite3.h>

#include <array>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/text/StringConversions.h"
#include "search/PreviewStoreFilterIterator.h"

namespace AssetTaskLocal {

using DraveneMIMEEngineCommon::DatabaseColumns;
using DraveneMIMEEngineCommon::FinderSortKeys;
using DraveneMIMEEngineCommon::IAssetFolder;
using DraveneMIMEEngineCommon::IAssetIterator;
using DraveneMIMEEngineCommon::PreviewStoreFilterIterator;
using DraveneMIMEEngineCommon::RowIdRange;
using VMRAppCommon::ITaskViewCacheFolder;
using VMRAppCommon::ITaskViewCacheStore;

namespace {

constexpr char kSelectPendingSQL[] =
    "SELECT AGENTUID,PROFILEUID,FOLDERUID,ASSETTRACKID FROM `AssetList` WHERE STATUS=0 ORDER BY "
    "AGENTUID,PROFILEUID,FOLDERUID;";
constexpr char kMarkProcessedSQL[] =
    "UPDATE `AssetList` SET STATUS=1 WHERE AGENTUID=?1 AND PROFILEUID=?2 AND FOLDERUID=?3 AND ASSETTRACKID=?4;";
constexpr char kSelectFoldersSQL[] =
    "SELECT AGENTUID,PROFILEUID,FOLDERUID FROM `FolderList` WHERE STATUS=0 ORDER BY AGENTUID, PROFILEUID;";
constexpr char kInsertExpandedSQL[] = "INSERT OR IGNORE INTO `AssetList` VALUES(?1, ?2, ?3, ?4, 0);";
constexpr int32_t kStoreRetrySeconds = 10;

int64_t CountRows(sqlite3* db, const char* sql)
{
    int64_t count = 0;
    auto statement = DraveneCommon::SQLitePrepareStatement(db, sql, -1);
    DraveneCommon::SQLiteStepInt64(statement, count);
    return count;
}

std::string ColumnText(const DraveneCommon::SQLiteStatement& statement, int column)
{
    std::string text;
    DraveneCommon::SQLiteColumnText(statement, column, text);
    return text;
}

}  // namespace

AssetIterator::AssetIterator(sqlite3* workDatabase, Filter filter, bool deleteMode,
                             std::shared_ptr<DraveneCommon::ILogger> log, int64_t snapshotTime)
    : db_(workDatabase), filter_(std::move(filter)), deleteMode_(deleteMode), log_(std::move(log)),
      snapshotTime_(snapshotTime),
      cancel_(std::make_shared<DraveneCommon::CancelableFunc>([this] { return stop_.load(); }))
{
}

AssetIterator::~AssetIterator()
{
    Reset();
}

void AssetIterator::RaiseStop()
{
    stop_ = true;
    wakeUp_.Notify();
}

void AssetIterator::Log(const std::string& text)
{
    if (log_)
        log_->Log(DraveneStringUtilities::UTF8ToWide(text), false, true);
}

void AssetIterator::Reset()
{
    ReleaseProfile();
    agent_.reset();
    select_.reset();
    update_.reset();
    positioned_ = false;
    currentTrackId_.clear();
    aheadRow_.reset();
    aheadEnd_.reset();
}

void AssetIterator::ReleaseProfile()
{
    if (profile_ && storesOpen_)
        profile_->CloseStores();
    storesOpen_ = false;
    profile_.reset();
    viewCacheStore_.reset();
    viewCacheRoot_.reset();
    sourceStore_.reset();
    currentFolder_.reset();
    currentFolderUID_.clear();
    currentSourceFolder_.reset();
}

AssetIterator::Resolve AssetIterator::ResolveProfile(const std::string& agentUID, const std::string& profileUID,
                                                     std::string& reason)
{
    if (!agent_ || agent_->GetAgentUID() != agentUID) {
        ReleaseProfile();
        agent_.reset();
        auto agents = VMRAppCommon::GetTaskAgentManager();
        agent_ = agents ? agents->GetAgentByUID(agentUID) : nullptr;
        if (!agent_) {
            reason = "The agent " + agentUID + " no longer exists.";
            return Resolve::Gone;
        }
    }
    if (profile_ && profile_->GetUID() == profileUID)
        return Resolve::Found;
    auto profiles = agent_->GetProfileManager();
    auto profile = profiles ? profiles->GetProfileByUID(profileUID) : nullptr;
    if (!profile) {
        reason = "The profile " + profileUID + " no longer exists.";
        return Resolve::Gone;
    }
    ReleaseProfile();
    profile_ = profile;
    return Resolve::Failed;  // found, but its stores are not open yet
}

OperationResultCode AssetIterator::TakeViewCacheRoot(std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    auto stores = profile_->GetStores(VMRAppCommon::TaskViewCacheStoreRole);
    viewCacheStore_ = stores.empty() ? nullptr : stores.front();
    if (!viewCacheStore_)
        return DraveneCommon::OperationFailed;
    if (snapshotTime_ < 0) {
        viewCacheRoot_ = viewCacheStore_->GetRootFolder(0);
        return viewCacheRoot_ ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
    }
    auto timed = std::dynamic_pointer_cast<ITaskViewCacheStore>(viewCacheStore_);
    if (!timed)
        return DraveneCommon::OperationFailed;
    std::shared_ptr<IAssetFolder> root;
    const int result = timed->GetRootFolderAtTime(cancel, snapshotTime_, root);
    if (result != 0)
        return static_cast<OperationResultCode>(result);
    viewCacheRoot_ = root;
    return root ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

OperationResultCode AssetIterator::Initialize()
{
    Reset();
    if (CountRows(db_, "SELECT COUNT(*) FROM `FolderList`;") > 0) {
        const OperationResultCode expanded = Expand();
        ReleaseProfile();
        agent_.reset();
        if (expanded != DraveneCommon::OperationSuccess)
            return expanded;
    }
    itemCount_ = CountRows(db_, "SELECT COUNT(*) FROM `AssetList`;");
    select_ = DraveneCommon::SQLitePrepareStatement(db_, kSelectPendingSQL, -1);
    update_ = DraveneCommon::SQLitePrepareStatement(db_, kMarkProcessedSQL, -1);
    if (!select_ || !update_) {
        Reset();
        return DraveneCommon::OperationFailed;
    }
    OperationResultCode result = Next();
    while (result == DraveneCommon::OperationSuccess && positioned_ && !currentFolder_)
        result = Next();
    if (result != DraveneCommon::OperationSuccess)
        Reset();
    return result;
}

OperationResultCode AssetIterator::Expand()
{
    // One transaction for the whole expansion: a commit per row would cost most of its time.
    DraveneCommon::SQLiteLockedSavepoint savepoint(db_, true);
    sqlite3_exec(db_, "DELETE FROM `AssetList` WHERE STATUS=0", nullptr, nullptr, nullptr);
    emptyFolders_.clear();
    std::vector<std::array<std::string, 3>> triples;
    {
        auto folders = DraveneCommon::SQLitePrepareStatement(db_, kSelectFoldersSQL, -1);
        while (folders && sqlite3_step(folders.get()) == SQLITE_ROW) {
            std::array<std::string, 3> triple {ColumnText(folders, 0), ColumnText(folders, 1), ColumnText(folders, 2)};
            if (!triple[0].empty() && !triple[1].empty() && !triple[2].empty())
                triples.push_back(std::move(triple));
        }
    }
    auto insert = DraveneCommon::SQLitePrepareStatement(db_, kInsertExpandedSQL, -1);
    if (!insert)
        return DraveneCommon::OperationFailed;
    for (const auto& [agentUID, profileUID, folderUID] : triples) {
        if (stop_)
            return DraveneCommon::OperationCancelled;
        std::string reason;
        const Resolve resolved = ResolveProfile(agentUID, profileUID, reason);
        if (resolved == Resolve::Gone) {
            Log("[Skipped] " + reason);
            ++skippedRows_;
            continue;
        }
        if (resolved == Resolve::Failed) {
            const int opened = profile_->OpenStores(nullptr, VMRAppCommon::TaskOpenBackupStores, false);
            storesOpen_ = true;
            if (opened != 0) {
                if (opened != DraveneCommon::OperationCancelled)
                    Log("Failed to open stores for profile: " + DraveneStringUtilities::WideToUTF8(profile_->GetName()));
                return static_cast<OperationResultCode>(opened);
            }
            const OperationResultCode rooted = TakeViewCacheRoot(nullptr);
            if (rooted != DraveneCommon::OperationSuccess) {
                if (rooted != DraveneCommon::OperationCancelled)
                    Log("Failed to retrieve folder-snapshot at given time: " +
                        DraveneStringUtilities::WideToUTF8(profile_->GetName()));
                return rooted;
            }
        }
        auto folder = FindFolderById(viewCacheRoot_, folderUID);
        if (!folder)
            continue;
        // With search terms the task takes exactly the items the finder's query selects in the folder.
        std::shared_ptr<IAssetIterator> items;
        if (filter_.empty())
            items = folder->GetAssetIterator(DraveneMIMEEngineCommon::AllAssets, nullptr, cancel_, log_);
        else
            items = std::make_shared<PreviewStoreFilterIterator>(
                folder, filter_, FinderSortKeys {{DatabaseColumns::RowId, true}}, -1, RowIdRange {0, 0}, nullptr,
                cancel_, log_);
        if (!items || items->Initialize() != 0)
            continue;
        bool any = false;
        while (items->HasCurrent()) {
            sqlite3_reset(insert.get());
            DraveneCommon::SQLiteBindValues(insert, 1, agentUID, profileUID, folderUID, items->GetMetaInfo().itemId);
            sqlite3_step(insert.get());
            items->Increment();
            any = true;
        }
        if (!any && filter_.empty())
            emptyFolders_.push_back({agentUID, profileUID, folderUID});
    }
    insert.reset();
    return savepoint.End(true) == 0 ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
}

void AssetIterator::MarkRow(const std::string& agentUID, const std::string& profileUID, const std::string& folderUID,
                            const std::string& trackId)
{
    sqlite3_reset(update_.get());
    DraveneCommon::SQLiteBindValues(update_, 1, agentUID, profileUID, folderUID, trackId);
    sqlite3_step(update_.get());
    sqlite3_reset(update_.get());
}

OperationResultCode AssetIterator::Next()
{
    positioned_ = false;
    if (!select_ || !update_)
        return DraveneCommon::OperationFailed;
    // The row is marked by the values it was read with: the folder that stands for it (the root
    // for a store's top folder) may carry another id.
    if (!currentTrackId_.empty())
        MarkRow(rowAgent_, rowProfile_, rowFolder_, currentTrackId_);
    currentTrackId_.clear();
    for (;;) {
        if (aheadRow_) {
            rowAgent_ = (*aheadRow_)[0];
            rowProfile_ = (*aheadRow_)[1];
            rowFolder_ = (*aheadRow_)[2];
            currentTrackId_ = (*aheadRow_)[3];
            aheadRow_.reset();
        } else {
            const int step = aheadEnd_ ? *aheadEnd_ : sqlite3_step(select_.get());
            if (step != SQLITE_ROW)
                return step == SQLITE_DONE ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
            rowAgent_ = ColumnText(select_, 0);
            rowProfile_ = ColumnText(select_, 1);
            rowFolder_ = ColumnText(select_, 2);
            currentTrackId_ = ColumnText(select_, 3);
        }
        std::string goneReason;
        const OperationResultCode result = SetMembers(rowAgent_, rowProfile_, rowFolder_, goneReason);
        if (result == DraveneCommon::OperationSuccess) {
            positioned_ = true;
            return result;
        }
        if (goneReason.empty())
            return result;
        // A row whose agent, profile or folder is gone would end every run here: it is passed over,
        // with one line for what is gone rather than one per item.
        if (reportedGone_.insert(goneReason).second)
            Log("[Skipped] " + goneReason + " Its items are passed over.");
        ++skippedRows_;
        MarkRow(rowAgent_, rowProfile_, rowFolder_, currentTrackId_);
        currentTrackId_.clear();
    }
}

OperationResultCode AssetIterator::PassOver()
{
    currentTrackId_.clear();
    return Next();
}

bool AssetIterator::ReadAhead()
{
    if (!positioned_ || !select_ || !update_ || currentTrackId_.empty() || aheadEnd_)
        return false;
    if (!aheadRow_) {
        const int step = sqlite3_step(select_.get());
        if (step != SQLITE_ROW) {
            aheadEnd_ = step;
            return false;
        }
        aheadRow_ = {ColumnText(select_, 0), ColumnText(select_, 1), ColumnText(select_, 2), ColumnText(select_, 3)};
    }
    if ((*aheadRow_)[0] != rowAgent_ || (*aheadRow_)[1] != rowProfile_ || (*aheadRow_)[2] != rowFolder_)
        return false;
    // Same agent, profile and folder: the members stand as they are, nothing to resolve or log.
    currentTrackId_ = (*aheadRow_)[3];
    aheadRow_.reset();
    return true;
}

void AssetIterator::MarkProcessed(const Row& row)
{
    if (update_ && !row.trackId.empty())
        MarkRow(row.agent, row.profile, row.folder, row.trackId);
}

OperationResultCode AssetIterator::SetMembers(const std::string& agentUID, const std::string& profileUID,
                                              const std::string& folderUID, std::string& goneReason)
{
    const Resolve resolved = ResolveProfile(agentUID, profileUID, goneReason);
    if (resolved == Resolve::Gone)
        return DraveneCommon::OperationFailed;
    if (resolved == Resolve::Failed) {
        Log("Opening profile stores.");
        const OperationResultCode opened =
            DraveneCommon::RetryOperation([this] { return OpenProfileStores(); }, wakeUp_, kStoreRetrySeconds, -1);
        if (opened != DraveneCommon::OperationSuccess) {
            profile_.reset();
            return opened;
        }
        Log("[Success]");
        TakeViewCacheRoot(cancel_);
        if (deleteMode_) {
            auto sources = profile_->GetStores(VMRAppCommon::TaskSourceStoreRole);
            sourceStore_ = sources.empty() ? nullptr : sources.front();
        }
    }
    if (!currentFolder_ || currentFolderUID_ != folderUID) {
        currentFolder_ = viewCacheRoot_ ? FindFolderById(viewCacheRoot_, folderUID) : nullptr;
        currentSourceFolder_ = deleteMode_ && sourceStore_ ? sourceStore_->GetFolderMutableById(folderUID) : nullptr;
        if (!currentFolder_ && currentSourceFolder_ &&
            currentSourceFolder_->GetFolderType() == DraveneMIMEEngineCommon::FolderTypeRoot)
            currentFolder_ = viewCacheRoot_;
        if (!currentFolder_) {
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s AssetIterator::SetMembers - Unable to get viewcache folder for uid %s\n", folderUID.c_str());
            currentFolderUID_.clear();
            if (viewCacheRoot_)
                goneReason = "The folder " + folderUID + " is no longer in the backup.";
            return DraveneCommon::OperationFailed;
        }
        currentFolderUID_ = folderUID;
    }
    return DraveneCommon::OperationSuccess;
}

OperationResultCode AssetIterator::OpenProfileStores()
{
    // The items are read in the background: nobody is asked to sign in for them.
    const int result = profile_->OpenStores(
        cancel_, deleteMode_ ? VMRAppCommon::TaskOpenAllStores : VMRAppCommon::TaskOpenBackupStores, false);
    if (result == 0) {
        storesOpen_ = true;
        return DraveneCommon::OperationSuccess;
    }
    const std::string name = DraveneStringUtilities::WideToUTF8(profile_->GetName());
    if (result == DraveneCommon::OperationInterrupted) {
        Log("[Please check network connectivity. Will try again shortly]");
        Log("Failed to open stores for profile: " + name);
    } else if (result != DraveneCommon::OperationCancelled) {
        Log("Failed to open stores for profile: " + name);
    }
    profile_->CloseStores();
    return static_cast<OperationResultCode>(result);
}

std::string AssetIterator::GetSourceAssetId()
{
    auto folder = std::dynamic_pointer_cast<ITaskViewCacheFolder>(currentFolder_);
    if (!folder || currentTrackId_.empty())
        return {};
    return folder->GetSourceAssetTrackId(currentTrackId_);
}

int AssetIterator::RetrieveCurrentAsset(std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset)
{
    if (!currentFolder_)
        return DraveneCommon::OperationFailed;
    if (auto folder = std::dynamic_pointer_cast<ITaskViewCacheFolder>(currentFolder_))
        return folder->RetrieveBackupAsset(currentTrackId_, cancel_, log_, asset);
    return currentFolder_->RetrieveAsset(currentTrackId_, nullptr, cancel_, log_, &asset);
}

OperationResultCode AssetIterator::MapTargetFolder(
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> targetStore,
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> targetFolder, const std::string& idPrefix,
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& mapped)
{
    if (!targetStore || !currentFolder_)
        return DraveneCommon::OperationFailed;
    return static_cast<OperationResultCode>(
        targetStore->MapAssetFolderRelative(currentFolder_, targetFolder, true, idPrefix, cancel_, log_, mapped));
}

OperationResultCode AssetIterator::MapEmptyFolders(
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStoreMutable> targetStore,
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> targetFolder, const std::string& idPrefix)
{
    positioned_ = false;
    currentTrackId_.clear();
    for (const auto& [agentUID, profileUID, folderUID] : emptyFolders_) {
        if (stop_)
            return DraveneCommon::OperationCancelled;
        std::string goneReason;
        const OperationResultCode resolved = SetMembers(agentUID, profileUID, folderUID, goneReason);
        if (resolved != DraveneCommon::OperationSuccess) {
            if (goneReason.empty())
                return resolved;
            continue;
        }
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> start = targetFolder;
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> mapped;
        const OperationResultCode made = MapTargetFolder(targetStore, start, idPrefix, mapped);
        if (made != DraveneCommon::OperationSuccess)
            return made;
    }
    return DraveneCommon::OperationSuccess;
}

std::shared_ptr<IAssetFolder> AssetIterator::FindFolderById(const std::shared_ptr<IAssetFolder>& root,
                                                            const std::string& folderId)
{
    if (!root)
        return nullptr;
    // Depth first without recursion: a deep tree costs heap, not stack.
    std::vector<std::shared_ptr<IAssetFolder>> pending {root};
    while (!pending.empty()) {
        auto folder = pending.back();
        pending.pop_back();
        if (folder->GetFolderId() == folderId)
            return folder;
        auto children = folder->GetSubFolders();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (*child)
                pending.push_back(*child);
    }
    return nullptr;
}

}  // namespace AssetTaskLocal
