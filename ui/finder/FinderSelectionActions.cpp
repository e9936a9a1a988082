// The finder's context-menu actions on the selected rows: the flag changes, the workflows they
// start and the tests that enable the menu entries.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <QPrinter>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"
#include "profiles/engine/IVMRProfile.h"
#include "search/FinderRowFetch.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/finder/StoresOpenedForRead.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

using DraveneMIMEEngineCommon::DVViewCacheAssetFolder;
using DraveneMIMEEngineCommon::DVViewCacheAssetStore;
using DraveneMIMEEngineCommon::IAssetFolder;

// Bits in an item's flags: they are tested on the loaded records and list items, and passed as the
// mask when a flag change is written.
constexpr uint32_t kDeletedFlag = 0x2;
constexpr uint32_t kUncachedFlag = 0x4;

// Compares shared pointers by what they own, not by address, so a store reached through a cast
// pointer still finds the entry made from another pointer to it.
struct OwnerLess {
    template <class T>
    bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const
    {
        return a.owner_before(b);
    }
};

// The pointers do not own the rows; callers use them at once and do not keep them.
std::vector<StoreInfo*> StoreRows(StoreContentViewModel& model)
{
    std::vector<StoreInfo*> rows;
    model.ForEachStore([&](StoreInfo* row) { rows.push_back(row); });
    return rows;
}

}  // namespace

void DatabaseFinderViewModel::SetSelectionStarters(FinderSelectionStarters starters)
{
    starters_ = std::move(starters);
}

void DatabaseFinderViewModel::handleDeleteSelection()
{
    StartFlagChange(FlagChange::Delete);
}

void DatabaseFinderViewModel::handleUndeleteSelection()
{
    StartFlagChange(FlagChange::Undelete);
}

void DatabaseFinderViewModel::handleIgnoreUncached()
{
    StartFlagChange(FlagChange::IgnoreUncached);
}

// The selection is turned into store and row ids here, before posting, so a later change of
// selection or results does not alter what the task works on. The task holds the model and the
// stores alive until it has run, and takes its own copy of the purge starter.
void DatabaseFinderViewModel::StartFlagChange(FlagChange change)
{
    FinderFolderGroups groups = GroupByFolder(LocateSelectedRows(results_.get(), savedSelection_));
    auto self = std::static_pointer_cast<DatabaseFinderViewModel>(shared_from_this());
    // The lambda is mutable because it moves its captures on into RunFlagChange; captures of a
    // non-mutable lambda are const and would be copied.
    flagQueue_->Post([self, change, groups = std::move(groups), purge = starters_.schedulePurge]() mutable {
        RunFlagChange(std::move(self), change, std::move(groups), std::move(purge));
    },
                     false);
}

// Runs as the queued task: it opens the profiles concerned, writes the flags folder by folder,
// closes the profiles, schedules purges, and then sends the refresh to the model's thread.
void DatabaseFinderViewModel::RunFlagChange(
    std::shared_ptr<DatabaseFinderViewModel> self, FlagChange change, FinderFolderGroups groups,
    std::function<void(const std::shared_ptr<VMRAppCommon::IVMRProfile>&)> schedulePurge)
{
    // Delete sets 0x2, Undelete clears 0x2 and IgnoreUncached clears 0x4; mask and set together
    // express all three.
    const uint16_t mask = change == FlagChange::IgnoreUncached ? kUncachedFlag : kDeletedFlag;
    const bool set = change == FlagChange::Delete;
    // The store rows belong to the GUI thread: the profiles come from its snapshot of them.
    std::map<FinderViewCacheStore, std::shared_ptr<VMRAppCommon::IVMRProfile>, OwnerLess> profiles;
    if (!groups.empty()) {
        for (const StoreChoice& choice : self->TakeSelection().stores) {
            auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(choice.store);
            if (store && choice.profile)
                profiles[store] = choice.profile;
        }
    }
    // A change is recorded in the backup's archive, which a finder opened on the view cache alone
    // does not have open: without it the change is rolled back.
    ProfilesOpenedForRead opened;
    std::set<FinderViewCacheStore, OwnerLess> touched;
    for (const auto& [key, rowIds] : groups) {
        const auto& [store, folderRowId] = key;
        if (auto profile = profiles.find(store); profile != profiles.end())
            opened.Open(profile->second);
        auto folder = store ? store->GetFolderByRowID(static_cast<int64_t>(folderRowId)) : nullptr;
        if (!folder)
            continue;
        const int32_t folderKind = folder->GetFolderType();
        std::vector<std::string> trackIds;
        for (uint64_t rowId : rowIds) {
            // The record is read anew, because the details held by the result list keep the flags
            // they had when first loaded. A row that can no longer be read is left out.
            auto record =
                DraveneMIMEEngineCommon::CreateSingleRowDataHandler(store, folderKind, static_cast<int64_t>(rowId));
            if (!record)
                continue;
            // Delete takes every readable row; the other two take rows that have the bit to be
            // cleared. For Undelete, flags 0x6 & 0x2 is non-zero and the row is taken, while flags
            // 0x4 gives 0 and it is not.
            const bool taken = change == FlagChange::Delete || (record->flags & mask) != 0;
            if (taken)
                trackIds.push_back(record->backupAssetTrackId);
        }
        folder->UpdateAssetFlags(trackIds, nullptr, mask, set, true);
        // A store counts as touched once one of its folders was found, even if no row qualified
        // for the change.
        touched.insert(store);
    }
    opened.Close();

    // One purge per profile; a store row without a profile has nothing to purge.
    std::set<std::shared_ptr<VMRAppCommon::IVMRProfile>, OwnerLess> purged;
    for (const auto& [store, profile] : profiles) {
        // The order of the tests matters: a profile enters purged only through a touched store. If
        // a profile has two stores and just the second was touched, the purge is still scheduled,
        // and two touched stores give one purge.
        if (touched.count(store) && purged.insert(profile).second && schedulePurge)
            schedulePurge(profile);
    }

    // The finder may be closed before the refresh runs: its object then waits for deletion with
    // no owner left, and a refresh would ask for an owner that no longer exists.
    std::weak_ptr<DatabaseFinderViewModel> weak = self;
    std::set<std::pair<FinderViewCacheStore, uint64_t>, FinderFolderKeyLess> changedFolders;
    // Ignoring uncached items leaves this set empty, so the list is refreshed but no tree entry is
    // told to update.
    if (change != FlagChange::IgnoreUncached) {
        for (const auto& [key, rowIds] : groups)
            changedFolders.insert(key);
    }
    self->OnModelThread([weak, changedFolders = std::move(changedFolders)] {
        auto model = weak.lock();
        if (!model)
            return;
        model->refreshAssetList();
        if (changedFolders.empty())
            return;
        // The tree shows the new counts.
        model->IterateFoldersRecursive([&](StoreFolderInfo* entry) {
            auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(entry->GetStore());
            auto folder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(entry->GetFolder());
            // Entries match by store and row id, since the folder objects in the tree need not be
            // the ones the change went through.
            if (store && folder && changedFolders.count({store, static_cast<uint64_t>(folder->GetRowId())}))
                Q_EMIT entry->attribChanged();
        });
    });
}

// Builds the input of the clean-up and retrieve workflows. The selection travels inside the folder
// objects: each selected row is marked on its folder, and the map then lists those folders under
// profile and store.
ProfileStoreFolders DatabaseFinderViewModel::BuildProfileStoreFolders()
{
    // Folders are looked up in the tree of the moment the finder shows, because the selection was
    // made there.
    FinderFolderCache cache(GetSnapshotTime());
    std::map<FinderViewCacheStore, std::map<uint64_t, FinderViewCacheFolder>, OwnerLess> chosen;
    for (const FinderLocatedRow& row : LocateSelectedRows(results_.get(), savedSelection_)) {
        auto& folders = chosen[row.store];
        auto found = folders.find(row.folderRowId);
        if (found == folders.end()) {
            FinderViewCacheFolder folder = cache.Find(row.store, row.folderRowId);
            if (!folder)
                continue;
            // Old marks are cleared once, when the folder is first met, since the same object may
            // still carry those of an earlier call. For rows 7 and 9 of one folder this clears,
            // adds 7, then adds 9; clearing on each row would leave just 9.
            folder->ClearSelectedRows();
            found = folders.emplace(row.folderRowId, std::move(folder)).first;
        }
        found->second->AddSelectedRow(static_cast<int64_t>(row.rowId));
    }

    ProfileStoreFolders map;
    for (StoreInfo* row : StoreRows(*this)) {
        auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(row->GetStore());
        auto profile = row->GetProfile();
        // Rows of a store without a profile are left out, because the map's key needs the
        // profile's id.
        if (!store || !profile)
            continue;
        auto found = chosen.find(store);
        if (found == chosen.end())
            continue;
        std::vector<std::shared_ptr<IAssetFolder>> folders;
        // Folders come out by ascending row id, not in the order they were selected.
        for (const auto& [folderRowId, folder] : found->second)
            folders.push_back(folder);
        map[{profile->GetProfileUID(), row->GetStore()}] = std::move(folders);
    }
    return map;
}

AssetResolveItems DatabaseFinderViewModel::BuildResolveItems()
{
    // The rows by the folder they were found in. Folders are matched by store and row id: the
    // tree of a past moment the finder shows is not the one looked up here.
    FinderFolderGroups groups = GroupByFolder(LocateSelectedRows(results_.get(), savedSelection_));
    std::map<FinderViewCacheStore, std::shared_ptr<VMRAppCommon::IVMRProfile>, OwnerLess> profiles;
    for (StoreInfo* row : StoreRows(*this)) {
        if (auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(row->GetStore()); store && row->GetProfile())
            profiles[store] = row->GetProfile();
    }
    FinderFolderCache cache(GetSnapshotTime());
    AssetResolveItems items;
    for (const auto& [key, rowIds] : groups) {
        const auto& [store, folderRowId] = key;
        auto profile = profiles.find(store);
        if (profile == profiles.end())
            continue;
        // The ids are filed under the first of these stores, the source store, and not under the
        // view cache that the rows were found in.
        const auto sources = profile->second->GetStores(0);
        FinderViewCacheFolder folder = cache.Find(store, folderRowId);
        if (sources.empty() || !folder)
            continue;
        const int folderType = folder->GetFolderType();
        // Folder type 1 (calendar) holds items of type 4, type 2 (contacts) items of type 3, and
        // any other folder e-mail, type 2. Folder and asset numbers are separate scales: a 2 means
        // contacts in one and e-mail in the other.
        const int assetType = folderType == 1 ? 4 : folderType == 2 ? 3 : 2;
        std::vector<std::string> ids;
        // One id per selected row, in selection order, so a row selected twice gives its id twice.
        for (uint64_t rowId : rowIds)
            ids.push_back(store->GetSourceTrackIdByRowID(assetType, static_cast<int64_t>(rowId)));
        items[{sources.front(), folder->GetFolderId()}] = std::move(ids);
    }
    return items;
}

void DatabaseFinderViewModel::handleDeleteFromSource()
{
    ProfileStoreFolders folders = BuildProfileStoreFolders();
    // Calling an empty std::function throws, so a missing starter has to be caught before the
    // call.
    if (!starters_.sourceCleanup) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: DatabaseFinderViewModel::handleDeleteFromSource - no source clean-up available\n");
        return;
    }
    starters_.sourceCleanup(std::move(folders));
}

void DatabaseFinderViewModel::handleRetrieveSelection()
{
    ProfileStoreFolders folders = BuildProfileStoreFolders();
    if (starters_.retrieve)
        starters_.retrieve(std::move(folders), GetSnapshotTime());
}

void DatabaseFinderViewModel::handleResolveUncached()
{
    AssetResolveItems items = BuildResolveItems();
    if (starters_.resolve)
        starters_.resolve(std::move(items));
}

// Goes through the list items and stops at the first that passes the test. Positions outside the
// list and items that are not a PreviewAsset count as not matching, so an empty selection gives
// false.
bool DatabaseFinderViewModel::AnySelectedItemFlags(const std::function<bool(int)>& test)
{
    if (!results_)
        return false;
    for (int position : savedSelection_) {
        if (position < 0 || static_cast<uint64_t>(position) >= results_->Size())
            continue;
        if (auto* item = qobject_cast<PreviewAsset*>(ItemAt(position)); item && test(item->GetFlags()))
            return true;
    }
    return false;
}

bool DatabaseFinderViewModel::selectionContainsDeleted()
{
    const std::vector<StoreInfo*> rows = StoreRows(*this);
    // With a single store its view mode settles the answer, and neither the selection nor any item
    // is looked at.
    if (rows.size() == 1)
        return rows.front()->GetViewMode() == 1;
    std::set<FinderViewCacheStore, OwnerLess> deletedView;
    for (StoreInfo* row : rows) {
        if (row->GetViewMode() != 1)
            continue;
        if (auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(row->GetStore()))
            deletedView.insert(store);
    }
    if (deletedView.empty())
        return false;
    // With several stores, one selected row from a store in view mode 1 is enough. If A is in mode
    // 1 and B is not, a selection wholly from B gives false.
    for (const FinderLocatedRow& row : LocateSelectedRows(results_.get(), savedSelection_)) {
        if (deletedView.count(row.store))
            return true;
    }
    return false;
}

bool DatabaseFinderViewModel::selectionContainsLive()
{
    const std::vector<StoreInfo*> rows = StoreRows(*this);
    size_t deletedView = 0;
    for (StoreInfo* row : rows)
        deletedView += row->GetViewMode() == 1 ? 1 : 0;
    // This test must come before the next one: with no store rows both counts are 0, and the
    // answer then has to be false, not true.
    if (deletedView == rows.size())
        return false;
    if (deletedView == 0)
        return true;
    // Reached when some stores are in view mode 1 and others are not; then the items' own flags
    // decide.
    return AnySelectedItemFlags([](int flags) { return (flags & kDeletedFlag) == 0; });
}

bool DatabaseFinderViewModel::selectionContainsUncached()
{
    const std::vector<StoreInfo*> rows = StoreRows(*this);
    // The guard is needed because front() on an empty vector is undefined; without store rows the
    // items' flags decide.
    if (!rows.empty()) {
        const int mode = rows.front()->GetViewMode();
        const bool same =
            std::all_of(rows.begin(), rows.end(), [mode](StoreInfo* row) { return row->GetViewMode() == mode; });
        // When all stores share mode 2 or mode 1 the answer is known without loading an item.
        // Mixed modes, or any other shared mode, fall through to the flags.
        if (same && mode == 2)
            return true;
        if (same && mode == 1)
            return false;
    }
    return AnySelectedItemFlags([](int flags) { return (flags & kUncachedFlag) != 0; });
}

bool DatabaseFinderViewModel::selectionContainsSourceDeletable()
{
    const std::vector<StoreInfo*> rows = StoreRows(*this);
    // Depends on the profiles of the stores in the finder, not on which rows are selected; one
    // suitable profile is enough.
    return std::any_of(rows.begin(), rows.end(), [](StoreInfo* row) { return IsSourceDeletableProfile(row->GetProfile()); });
}

QObject* DatabaseFinderViewModel::GetPopupModelObject() const
{
    return popup_.get();
}

void DatabaseFinderViewModel::SetPrintConversion(FinderPdfConversion convert, std::chrono::milliseconds timeout)
{
    // Takes effect with the next print, since handlePrintSelection copies both values into its
    // job. An empty function selects the program's own converter.
    printConversion_ = std::move(convert);
    printConversionTimeout_ = timeout;
}

void DatabaseFinderViewModel::SetPrintFinishedHook(std::function<void(const FinderPrintOutcome&)> hook)
{
    printFinished_ = std::move(hook);
}

// Shows the progress pop-up, asks for the printer, and hands everything to a worker thread as one
// job. What comes from the model and its store rows is gathered here, so the worker gets a
// self-contained job and need not touch them.
void DatabaseFinderViewModel::handlePrintSelection()
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Preparing items to print. Please wait ...");
    popup_->ShowPopup("qrc:/ProgressView.qml", progress);
    FinderFolderGroups groups = GroupByFolder(LocateSelectedRows(results_.get(), savedSelection_));
    // Counts selected rows, not folders: groups of 3 and 2 rows give a total of 5. It has to be
    // done before the groups are moved into the job.
    int64_t total = 0;
    for (const auto& [key, rowIds] : groups)
        total += static_cast<int64_t>(rowIds.size());
    progress->SetTotal(total);

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!RunFinderPrintDialog(*printer)) {
        // The user declined, so the pop-up shown above is replaced by an empty one and no job
        // starts.
        popup_->ShowPopup("", nullptr);
        return;
    }
    // The items are read from the backup's stores, which a finder opened on the view cache alone
    // does not have open.
    std::set<FinderViewCacheStore, OwnerLess> printed;
    for (const auto& [key, rowIds] : groups)
        printed.insert(key.first);
    std::vector<std::shared_ptr<VMRAppCommon::IVMRProfile>> profiles;
    for (StoreInfo* row : StoreRows(*this)) {
        auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(row->GetStore());
        // Takes just the profiles whose stores hold selected items, so the job does not open
        // backups it will not read.
        if (store && row->GetProfile() && printed.count(store))
            profiles.push_back(row->GetProfile());
    }
    FinderPrintJob job;
    job.groups = std::move(groups);
    job.profiles = std::move(profiles);
    job.printer = std::move(printer);
    job.progress = std::move(progress);
    // The job's pointer to the pop-up is weak, so a running print does not keep the pop-up alive
    // after the finder has closed.
    job.popup = popup_;
    job.convert = printConversion_;
    job.conversionTimeout = printConversionTimeout_;
    job.finished = printFinished_;
    // Runs on a worker thread because the conversions need the GUI thread free; waiting for them
    // here would block it. The job owns the printer and progress through shared pointers, so both
    // outlast this method.
    DraveneCommon::RunDetached([job = std::move(job)]() mutable { RunFinderPrintJob(std::move(job)); });
}
