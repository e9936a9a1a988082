// The folder tree of the backup as it stood at a past moment: the tree of today, with the changes
// recorded since then undone, newest first.
#include <sqlite3.h>

#include <charconv>

#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

enum PastFolderAction { PastFolderCreated = 0, PastFolderDeleted = 1, PastFolderRenamed = 2, PastFolderMoved = 3 };

std::shared_ptr<AssetFolderBase> PastParentOf(const std::shared_ptr<DVViewCacheAssetFolder>& folder)
{
    return std::dynamic_pointer_cast<AssetFolderBase>(folder->GetParentFolder());
}

void UndoFolderChange(const std::shared_ptr<DVViewCacheAssetFolder>& root, int64_t folderRowId, int64_t action,
                      const std::string& argument)
{
    auto folder = DVViewCacheAssetFolder::FindFolderByRowID(root, folderRowId);
    if (!folder)
        return;
    switch (action) {
    case PastFolderCreated:
        if (auto parent = PastParentOf(folder))
            parent->RemoveSubFolderById(folder->GetFolderId());
        break;
    case PastFolderDeleted:
        folder->SetFolderId(argument);
        folder->RestoreAttributes(folder->GetAttributes() & ~FolderAttributeDeleted);
        break;
    case PastFolderRenamed:
        folder->RestoreName(DraveneStringUtilities::UTF8ToWide(argument));
        break;
    case PastFolderMoved: {
        int64_t parentRowId = 0;
        const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), parentRowId);
        if (error != std::errc() || end != argument.data() + argument.size())
            break;
        auto newParent = DVViewCacheAssetFolder::FindFolderByRowID(root, parentRowId);
        auto oldParent = PastParentOf(folder);
        if (!newParent || !oldParent || newParent == oldParent)
            break;
        oldParent->RemoveSubFolderById(folder->GetFolderId());
        // A history that would put a folder below itself leaves it where it was.
        if (!newParent->AddSubFolder(folder))
            oldParent->AddSubFolder(folder);
        break;
    }
    default:
        break;
    }
}

void CollectPastTree(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<DVViewCacheAssetFolder>>& all)
{
    if (auto viewFolder = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(folder))
        all.push_back(viewFolder);
    for (const auto& child : folder->GetSubFolders())
        CollectPastTree(child, all);
}

}  // namespace

int DVViewCacheAssetStore::GetRootFolderAtTime(std::shared_ptr<ICancelable> cancel, int64_t t,
                                               std::shared_ptr<DVViewCacheAssetFolder>& root)
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    std::lock_guard<std::recursive_mutex> holdStore(storeLock);
    if (!isOpen)
        return 2;
    auto self = std::static_pointer_cast<IAssetStore>(std::static_pointer_cast<DVViewCacheAssetStore>(shared_from_this()));
    auto past = std::make_shared<DVViewCacheAssetFolder>(cacheDatabase, self, std::weak_ptr<AssetFolderBase>(), true, 1, t);
    LoadFolderTree(past, cancel);
    if (t > 0) {
        // Changes of the same second are undone in the reverse of the order they were written.
        SQLiteStatement history = SQLitePrepare(cacheDatabase,
                                                "SELECT FOLDERROWID, UPDATEACTION, UPDATEARGUMENT FROM `FolderHistory` "
                                                "WHERE DATECREATED >= ?1 ORDER BY DATECREATED DESC, ROWID DESC;",
                                                -1, t);
        while (history && sqlite3_step(history.get()) == SQLITE_ROW) {
            int64_t folderRowId = 0, action = -1;
            std::string argument;
            SQLiteColumnInt64(history, 0, folderRowId);
            SQLiteColumnInt64(history, 1, action);
            SQLiteColumnText(history, 2, argument);
            UndoFolderChange(past, folderRowId, action, argument);
        }
    }
    std::vector<std::shared_ptr<DVViewCacheAssetFolder>> all;
    CollectPastTree(past, all);
    for (const auto& folder : all)
        if (folder->GetAttributes() & FolderAttributeDeleted)
            if (auto parent = PastParentOf(folder))
                parent->RemoveSubFolderById(folder->GetFolderId());
    root = past;
    return 0;
}

int DVViewCacheAssetStore::GetRootFolderAtTime(std::shared_ptr<ICancelable> cancel, int64_t t,
                                               std::shared_ptr<IAssetFolder>& root)
{
    std::shared_ptr<DVViewCacheAssetFolder> past;
    const int result = GetRootFolderAtTime(std::move(cancel), t, past);
    if (result == 0)
        root = past;
    return result;
}

std::shared_ptr<DVViewCacheAssetFolderMutable> DVViewCacheAssetStore::GetFolderByRowID(int64_t rowId)
{
    std::shared_ptr<IAssetFolderMutable> root;
    {
        std::lock_guard<std::recursive_mutex> hold(folderLock);
        root = rootFolder;
    }
    return std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(DVViewCacheAssetFolder::FindFolderByRowID(root, rowId));
}

}  // namespace DraveneMIMEEngineCommon
