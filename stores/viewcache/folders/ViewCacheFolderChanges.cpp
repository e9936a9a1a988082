// Creating, deleting, renaming and moving folders of the live tree, with their history rows.
// Each change is made in every backing store first, so that a failure there leaves the view cache
// as it was; the folder's row is always addressed by its ROWID, since a FOLDERUID is unique only
// among siblings and a deleted folder's old id may be taken again beside it.
#include <sqlite3.h>

#include <ctime>

#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveStore.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;
using DraveneStringUtilities::WideToUTF8;

namespace {

int64_t FolderChangeTime(int64_t time)
{
    return time != 0 ? time : static_cast<int64_t>(std::time(nullptr));
}

std::shared_ptr<IAssetStoreMutable> AsMutableStore(const std::shared_ptr<IAssetStore>& store)
{
    return std::dynamic_pointer_cast<IAssetStoreMutable>(store);
}

}  // namespace

int DVViewCacheAssetFolderMutable::CreateAssetFolder(const std::u16string& name, int type, const std::string& id,
                                                     CancelPtr cancel, LoggerPtr logger,
                                                     std::shared_ptr<IAssetFolderMutable>& created)
{
    return CreateFolder(name, type, id, true, cancel, logger, created, 0);
}

int DVViewCacheAssetFolderMutable::DeleteAssetFolder(const std::string& newFolderId, CancelPtr cancel, LoggerPtr logger)
{
    return DeleteFolder(true, newFolderId, cancel, logger, 0);
}

int DVViewCacheAssetFolderMutable::RenameAssetFolder(const std::u16string& newName, CancelPtr cancel, LoggerPtr logger)
{
    return RenameFolder(newName, true, cancel, logger, 0, true);
}

int DVViewCacheAssetFolderMutable::MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParent, CancelPtr cancel,
                                                   LoggerPtr logger)
{
    return MoveFolder(newParent, true, cancel, logger, 0);
}

int DVViewCacheAssetFolderMutable::CreateFolder(const std::u16string& name, int type, const std::string& id,
                                                bool inBackingStores, CancelPtr cancel, LoggerPtr logger,
                                                std::shared_ptr<IAssetFolderMutable>& created, int64_t time)
{
    auto self = std::static_pointer_cast<DVViewCacheAssetFolderMutable>(shared_from_this());
    auto store = GetViewCacheStore();
    if (inBackingStores && store) {
        int mapped = 0;
        for (const auto& backing : store->GetBackingStores()) {
            auto backingStore = AsMutableStore(backing);
            std::shared_ptr<IAssetFolderMutable> mirror;
            mapped = backingStore ? backingStore->MapAssetFolder(self, true, cancel, logger, mirror) : 2;
            if (mapped != 0 || !mirror) {
                mapped = mapped != 0 ? mapped : 2;
                continue;
            }
            std::shared_ptr<IAssetFolderMutable> mirrorChild;
            if (mirror->CreateAssetFolder(name, type, id, cancel, logger, mirrorChild) != 0) {
                if (logger)
                    logger->Log(u"Failed to create folder in archive store:" +
                                    DVPlatform::ToUserPath(backing->GetStorePath()),
                                true, true);
                return 2;
            }
        }
        // The last store decides: a store that could not place the folder stops the creation here.
        if (mapped != 0)
            return mapped;
    }
    if (auto existing = FindSubFolderMutableById(id)) {
        created = existing;
        return 0;
    }
    int64_t newRowId = 0;
    {
        SQLiteLockedSavepoint hold(database, false);
        const int inserted =
            SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO FoldersV1 VALUES(NULL, ?1, ?2, ?3, ?4, 0, 0, 0, 0);",
                                           -1, WideToUTF8(name), id, rowId, type));
        if (inserted == 0)
            newRowId = sqlite3_last_insert_rowid(database);
    }
    if (newRowId <= 0) {
        DV_LOG(LogError, "%s ERROR: DVViewCacheAssetFolderMutable::CreateFolder - no folder row written for %s\n",
               id.c_str());
        return 2;
    }
    auto child = std::make_shared<DVViewCacheAssetFolderMutable>(
        database, GetStore(), std::static_pointer_cast<AssetFolderBase>(self), false, newRowId);
    AddSubFolder(child);
    created = child;
    const int linked = AssetFolderBase::CreateAssetFolder(name, type, id, cancel, logger, created);
    child->AddFolderHistory(FolderUpdateAction::FolderCreated, "", time);
    return linked;
}

int DVViewCacheAssetFolderMutable::DeleteFolder(bool inBackingStores, const std::string& newFolderId, CancelPtr cancel,
                                                LoggerPtr logger, int64_t time)
{
    if (GetAttributes() & FolderAttributeDeleted)
        return 0;
    for (const auto& child : GetSubFoldersMutable()) {
        auto viewChild = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(child);
        if (!viewChild)
            continue;
        const int result = viewChild->DeleteFolder(inBackingStores, Utilities::GetUUID(), cancel, logger, time);
        if (result != 0)
            return result;
    }
    auto self = std::static_pointer_cast<DVViewCacheAssetFolderMutable>(shared_from_this());
    auto store = GetViewCacheStore();
    if (inBackingStores && store) {
        for (const auto& backing : store->GetBackingStores()) {
            auto backingStore = AsMutableStore(backing);
            std::shared_ptr<IAssetFolderMutable> mirror;
            if (!backingStore || backingStore->MapAssetFolder(self, false, cancel, logger, mirror) != 0 || !mirror)
                continue;
            const int result = mirror->DeleteAssetFolder(newFolderId, cancel, logger);
            if (result != 0)
                return result;
        }
    }
    const int64_t when = FolderChangeTime(time);
    const std::string oldId = GetFolderId();
    SQLiteSavepoint savepoint(database, Utilities::GetUUID(), false);
    for (const DetailTable& table : DetailTables) {
        const std::string sql =
            std::string("UPDATE `") + table.name + "` SET DATEEXPIRED=?1 WHERE FOLDERID=?2 AND DATEEXPIRED IS NULL;";
        SQLiteStepToDone(SQLitePrepare(database, sql.c_str(), -1, when, rowId));
    }
    SQLiteStepToDone(SQLitePrepare(database, "UPDATE `FoldersV1` SET FOLDERUID = ?1, DEFAULTTYPE = ?2 WHERE ROWID = ?3",
                                   -1, newFolderId, -static_cast<int64_t>(GetFolderType()), rowId));
    RestoreAttributes(static_cast<uint16_t>(GetAttributes() | FolderAttributeDeleted));
    SetFolderId(newFolderId);
    SetName(BuildDisplayName());
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AssetFolderAttributeUpdateNotification>(store, self, newFolderId));
    AddFolderHistory(FolderUpdateAction::FolderDeleted, oldId, when);
    savepoint.Release();
    return 0;
}

int DVViewCacheAssetFolderMutable::RenameFolder(const std::u16string& newName, bool inBackingStores, CancelPtr cancel,
                                                LoggerPtr logger, int64_t time, bool writeRow)
{
    if (newName == folderName)
        return 0;
    const std::u16string oldName = folderName;
    folderName = newName;
    const std::u16string display = BuildDisplayName();
    auto self = std::static_pointer_cast<DVViewCacheAssetFolderMutable>(shared_from_this());
    auto store = GetViewCacheStore();
    int result = 0;
    if (inBackingStores && store) {
        for (const auto& backing : store->GetBackingStores()) {
            auto backingStore = AsMutableStore(backing);
            std::shared_ptr<IAssetFolderMutable> mirror;
            if (backingStore && backingStore->MapAssetFolder(self, false, cancel, logger, mirror) == 0 && mirror)
                result = mirror->RenameAssetFolder(newName, cancel, logger);
            else
                result = FindSubFolderMutableByName(display) ? 0 : 2;
            if (result != 0)
                break;
        }
    }
    if (result == 0)
        result = AssetFolderBase::RenameAssetFolder(display, cancel, logger);
    if (result != 0) {
        // Name, row and history stay as they were, so the folder is not shown under a name it
        // does not have.
        folderName = oldName;
        return result;
    }
    if (writeRow) {
        SQLiteStepToDone(SQLitePrepare(database, "UPDATE `FoldersV1` SET NAME = ?1 WHERE ROWID = ?2", -1,
                                       WideToUTF8(newName), rowId));
        AddFolderHistory(FolderUpdateAction::FolderRenamed, WideToUTF8(oldName), time);
    }
    return 0;
}

int DVViewCacheAssetFolderMutable::MoveFolder(std::shared_ptr<IAssetFolderMutable> newParent, bool inBackingStores,
                                              CancelPtr cancel, LoggerPtr logger, int64_t time)
{
    auto currentParent = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(GetParentFolder());
    auto target = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(newParent);
    if (currentParent && currentParent == target)
        return 0;
    // Without a view-cache folder on both sides there is no ROWID to record.
    if (!currentParent || !target)
        return 2;
    auto self = std::static_pointer_cast<DVViewCacheAssetFolderMutable>(shared_from_this());
    auto store = GetViewCacheStore();
    if (inBackingStores && store) {
        for (const auto& backing : store->GetBackingStores()) {
            auto backingStore = AsMutableStore(backing);
            if (!backingStore)
                continue;
            std::shared_ptr<IAssetFolderMutable> mirror, mirrorParent;
            const bool found = backingStore->MapAssetFolder(self, false, cancel, logger, mirror) == 0 && mirror;
            const int mappedParent = backingStore->MapAssetFolder(target, true, cancel, logger, mirrorParent);
            if (mappedParent != 0)
                return mappedParent;
            if (!mirrorParent)
                return 2;
            int result = 0;
            if (found)
                result = mirror->MoveAssetFolder(mirrorParent, cancel, logger);
            else
                result = mirrorParent->GetSubFolderByName(GetName()) ? 0 : 2;
            if (result != 0)
                return result;
        }
    }
    const int moved = AssetFolderBase::MoveAssetFolder(newParent, cancel, logger);
    if (moved != 0)
        return moved;
    SQLiteStepToDone(SQLitePrepare(database, "UPDATE `FoldersV1` SET PARENTFOLDERROWID = ?1 WHERE ROWID = ?2", -1,
                                   target->GetRowId(), rowId));
    AddFolderHistory(FolderUpdateAction::FolderMoved, std::to_string(currentParent->GetRowId()), time);
    return 0;
}

void DVViewCacheAssetFolderMutable::ChangeFolderUid(const std::string& newFolderId)
{
    // The tree refuses an id a sibling holds; the row then keeps the id the tree shows.
    if (!SetFolderId(newFolderId))
        return;
    SQLiteStepToDone(
        SQLitePrepare(database, "UPDATE `FoldersV1` SET FOLDERUID=?1 WHERE ROWID=?2;", -1, newFolderId, rowId));
}

void DVViewCacheAssetFolderMutable::AddFolderHistory(int action, const std::string& argument, int64_t time)
{
    SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO `FolderHistory` VALUES(NULL, ?1, ?2, ?3, ?4)", -1, action,
                                   rowId, argument, FolderChangeTime(time)));
}

}  // namespace DraveneMIMEEngineCommon
