// What the finder's selection actions read off the result list: the selected rows located in
// their runs, grouped by store and folder, and the folders of the tree the finder shows, looked
// up once per call. Also the inputs of the workflows those actions start.
#pragma once

#include <QList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/workflows/ProfileStoreFolders.h"

namespace DraveneMIMEEngineCommon {
class DVViewCacheAssetFolder;
class DVViewCacheAssetStore;
class IAssetFolder;
class IAssetStore;
}  // namespace DraveneMIMEEngineCommon

class DBRowDataInternal;
namespace VMRAppCommon {
class IVMRProfile;
}  // namespace VMRAppCommon

using FinderViewCacheStore = std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>;
using FinderViewCacheFolder = std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolder>;

struct FinderLocatedRow {
    FinderViewCacheStore store;
    uint64_t rowId = 0;
    uint64_t folderRowId = 0;
};

// The selected positions in list order; positions past the list and rows whose store is gone are
// left out.
std::vector<FinderLocatedRow> LocateSelectedRows(DBRowDataInternal* results, const QList<int>& selection);

// Stores by the identity of their owner, then folder row ids ascending.
struct FinderFolderKeyLess {
    bool operator()(const std::pair<FinderViewCacheStore, uint64_t>& a,
                    const std::pair<FinderViewCacheStore, uint64_t>& b) const
    {
        if (a.first.owner_before(b.first))
            return true;
        if (b.first.owner_before(a.first))
            return false;
        return a.second < b.second;
    }
};
// (store, folder row id) to the row ids in selection order; a row selected twice is there twice.
using FinderFolderGroups = std::map<std::pair<FinderViewCacheStore, uint64_t>, std::vector<uint64_t>, FinderFolderKeyLess>;
FinderFolderGroups GroupByFolder(const std::vector<FinderLocatedRow>& rows);

// The view-cache folder of (store, folder row id) in the tree of one moment: −1 the live tree,
// 0 the latest, else the tree at that time (built once per store for the life of the cache).
class FinderFolderCache {
public:
    explicit FinderFolderCache(int64_t snapshotTime) : snapshotTime_(snapshotTime) {}
    FinderViewCacheFolder Find(const FinderViewCacheStore& store, uint64_t folderRowId);
    // How many past trees were built; for the tests.
    int GetTreeBuildCount() const { return treeBuilds_; }

private:
    struct OwnerLess {
        template <class T>
        bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const
        {
            return a.owner_before(b);
        }
    };
    int64_t snapshotTime_;
    int treeBuilds_ = 0;
    std::map<FinderViewCacheStore, FinderViewCacheFolder, OwnerLess> roots_;
    std::map<std::pair<const void*, uint64_t>, FinderViewCacheFolder> folders_;
    // Keeps the roots whose addresses key the folder map alive.
    std::vector<FinderViewCacheFolder> liveRoots_;
};

// The input of the clean-up and retrieve workflows.
using VMRAppCommon::ProfileStoreFolders;

// The input of the uncached-items page: (source store, folder id) to source item ids.
using AssetResolveItems = std::map<std::pair<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>, std::string>,
                                   std::vector<std::string>>;

// A backup profile, not detached, of a server account: its items can be removed from the source.
bool IsSourceDeletableProfile(const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile);
