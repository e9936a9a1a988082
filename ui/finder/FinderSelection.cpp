/*
 * Turns list positions into stores and row ids, groups these by folder, and finds the folder
 * objects in the tree the finder shows. LocateSelectedRows comes first and its output feeds
 * GroupByFolder; FinderFolderCache then resolves the folder row ids. The located rows hold their
 * stores through shared pointers, so a store stays alive for as long as an action uses them.
 */
#include "ui/finder/FinderSelection.h"

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IVMRProfile.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "ui/finder/FinderResults.h"

using DraveneMIMEEngineCommon::DVViewCacheAssetFolder;
using DraveneMIMEEngineCommon::FolderTypeRoot;

std::vector<FinderLocatedRow> LocateSelectedRows(DBRowDataInternal* results, const QList<int>& selection)
{
    std::vector<FinderLocatedRow> rows;
    if (!results || !results->sorted)
        return rows;
    for (int position : selection) {
        // The negative check must come before the cast, which would turn -1 into a huge unsigned
        // number.
        if (position < 0 || static_cast<uint64_t>(position) >= results->Size())
            continue;
        const SortedArrayKey key = results->sorted->ElementPosition(static_cast<uint64_t>(position));
        if (key.first >= results->runs.size())
            continue;
        DatabaseFinderRow* row = results->RowAt(key);
        FinderViewCacheStore store = results->runs[key.first].store.lock();
        if (!row || !store)
            continue;
        rows.push_back({std::move(store), row->rowId, row->folderRowId});
    }
    return rows;
}

FinderFolderGroups GroupByFolder(const std::vector<FinderLocatedRow>& rows)
{
    FinderFolderGroups groups;
    for (const FinderLocatedRow& row : rows)
        groups[{row.store, row.folderRowId}].push_back(row.rowId);
    return groups;
}

FinderViewCacheFolder FinderFolderCache::Find(const FinderViewCacheStore& store, uint64_t folderRowId)
{
    if (!store)
        return nullptr;
    FinderViewCacheFolder root;
    // The live root is asked for on every call and not kept in roots_, so a replaced root is
    // noticed.
    if (snapshotTime_ == -1) {
        root = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(store->GetRootFolder(FolderTypeRoot));
    } else if (auto found = roots_.find(store); found != roots_.end()) {
        root = found->second;
    } else {
        ++treeBuilds_;
        if (store->GetRootFolderAtTime(nullptr, snapshotTime_, root) != 0)
            root.reset();
        // A failed build is remembered as an empty root, so it is not repeated for each further
        // row.
        roots_[store] = root;
    }
    if (!root)
        return nullptr;
    // Keyed by the root's address, so equal row ids in two trees do not mix; liveRoots_ stops a
    // freed address from being reused for another root.
    const std::pair<const void*, uint64_t> key {root.get(), folderRowId};
    if (auto found = folders_.find(key); found != folders_.end())
        return found->second;
    FinderViewCacheFolder folder = DVViewCacheAssetFolder::FindFolderByRowID(root, static_cast<int64_t>(folderRowId));
    liveRoots_.push_back(root);
    // A folder that was not found is remembered as well.
    folders_[key] = folder;
    return folder;
}

bool IsSourceDeletableProfile(const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile)
{
    return profile && profile->GetProfileType() == VMRAppCommon::ProfileKindBackup && (profile->GetFlags() & 0x1) == 0 &&
           DraveneCommon::IsServerSourceType(profile->GetSourceType());
}
