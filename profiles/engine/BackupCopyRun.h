// One copy of a source store into a profile's backup (the body of a backup run, and of an import),
// as a sequence of named steps: where the run picks up what was left for it, counts and copies the
// items folder by folder, names what it left out, hands over to the next run and decides its
// verdict. The backup run around it (SyncWithSource) then heals what the backup locations lost,
// writes the cache out, and schedules a server's retry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetCopyResult.h"
#include "assets/ItemReport.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/ProfileItemFilter.h"
#include "profiles/engine/RunShortfall.h"
#include "profiles/engine/VMRProfileBase.h"

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
class IAssetIterator;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class BackupCopyRun {
public:
    BackupCopyRun(VMRProfileBase& profile, std::shared_ptr<DraveneCommon::IProgressPresenter> presenter,
                  VMRProfileBase::AssetStorePtr source, bool isBackup);
    BackupCopyRun(const BackupCopyRun&) = delete;
    BackupCopyRun& operator=(const BackupCopyRun&) = delete;
    ~BackupCopyRun();

    // The whole run; the result SyncInternal returns.
    int Perform(const KeyValueList& filters);

    // What a folder's pass does after one step: go on with the next item (telling the walk the
    // item failed), end the folder (its summary is still written), or stop the run there.
    enum class ItemStep { Next, NextAfterFailure, EndFolder, StopRun };
    // Whether a folder's items can be walked: ready, the folder passed over, or the run stopped.
    enum class FolderOpen { Ready, PassOver, StopRun };
    struct FolderPass;

private:
    // The backup store the run writes into; false when the profile has none or there is no source.
    bool FindBackup();
    // Brings the mirrors of the backup store into step; 0, or the run's result when they cannot be.
    int MatchMirrors();
    // Lets the backup read through the shared stores and a collection source list its items; 0, or 2.
    int PrepareStores();
    // The item filter of the profile's criteria; every item passes when there are none.
    void BuildFilter(const KeyValueList& filters);
    // Takes up what was left for this run: an upgrade's snapshot mapping, the pending folders; 0 or its failure.
    int PickUp();
    // Counts the items of each pending folder; a folder whose items cannot be listed ends the count.
    void Estimate();
    // Names the folders the estimate could not list, which this run does not copy.
    void NameUnlistedFolders();
    // Copies the items of every pending folder that has some, until the folders end or the run stops.
    void CopyFolders();
    // Copies one pending folder; false when the run goes no further.
    bool CopyFolder(size_t index);
    // The backup folder that receives the folder's items: the one mapped before, else mapped now.
    FolderOpen OpenTargetFolder(FolderPass& pass, const std::string& backupId);
    // The walk of the folder's items, standing on the first one.
    FolderOpen OpenItems(FolderPass& pass);
    // Takes one item of the walk: copied, counted, or named with its reason.
    ItemStep CopyItem(FolderPass& pass, uint64_t at);
    // Copies an item the source gave into the backup folder and settles the backup's answer.
    ItemStep CopyAsset(FolderPass& pass, uint64_t at, const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset,
                       const std::string& itemId, int kind);
    // An item the source could not give: named with the source's reason and passed over.
    ItemStep SettleUnfetched(FolderPass& pass, uint64_t at, int fetched, const std::string& itemId);
    // An item the backup did not take: named with the backup's reason; a backup passes over it.
    ItemStep SettleFailedCopy(FolderPass& pass, uint64_t at,
                              const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset,
                              const DraveneMIMEEngineCommon::AssetCopyResult& copy);
    // Stops the run in the folder with `result`: `left` of its items, and the later folders, are missed for `reason`.
    ItemStep StopInFolder(FolderPass& pass, int result, uint64_t left, RunShortfall::Reason reason);
    // Whether the folder (or the source) is gone, asked once per folder; one line names it if so.
    bool FolderIsGone(FolderPass& pass, uint64_t at);
    // Makes the folder's copies durable and writes its summary, also when the run stopped inside it.
    void EndFolder(FolderPass& pass);
    // Names what the run left out: folders not reached, what the source could not list, the count.
    void NameWhatWasLeftOut();
    // Hands over: the clean-up task gets the folders; the pending list and the gone count are reset.
    void HandOver();
    // The run's verdict, decided once the copying is over.
    int DecideVerdict() const;

    void LogLine(const std::u16string& text, bool keepInReport = false);
    static std::u16string Count(uint64_t value);
    // A backup asks the folder for what changed since the last run; a source that keeps no such
    // state (a file read whole) offers only all of its items, and the view cache recognises what it
    // holds.
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetIterator> OpenIterator(
        const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder,
        std::shared_ptr<DraveneCommon::IProgressPresenter> progress) const;

    VMRProfileBase& profile_;
    std::shared_ptr<DraveneCommon::IProgressPresenter> presenter_;
    VMRProfileBase::AssetStorePtr source_;
    const bool isBackup_;
    std::shared_ptr<DraveneCommon::ILogger> log_;
    VMRProfileBase::AssetStorePtr backup_;
    ProfileItemFilter itemFilter_;
    std::vector<std::pair<std::string, std::string>> pending_;
    std::map<std::string, uint64_t> folderCounts_;
    uint64_t total_ = 0;

    // The copying's outcome so far: the reason it stopped, or the worst outcome of an item.
    int result_ = DraveneCommon::OperationSuccess;
    // A folder of the source could not be read: the run is not whole.
    bool unreadableFolder_ = false;
    RunShortfall shortfall_;
    // Where the estimate stopped because a folder's items could not be listed: that folder and the
    // ones after it are not copied by this run, for this reason.
    std::optional<size_t> unlistedFrom_;
    int unlistedResult_ = DraveneCommon::OperationFailed;
    // Set when the folder loop ends early: why the folders after the one it stopped at are not
    // copied.
    std::optional<RunShortfall::Reason> notReached_;
    size_t stoppedAt_ = 0;
    // The free space is watched where the profile keeps its data.
    std::u16string dataFolder_;
    // A source that was on the disk when the copy began and is gone since fails every item it has
    // left; the run says so once.
    std::optional<DraveneMIMEEngineCommon::SourcePresence> sourcePresence_;
    // The folder mapping found chosen folders gone from the source (named there).
    bool chosenFoldersGone_ = false;
};

}  // namespace VMRAppCommon
