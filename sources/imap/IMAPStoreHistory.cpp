// The IMAP store's own tables: the item history, the delete option, the Trash mailbox and the
// schema upgrade.
#include <sqlite3.h>

#include <cstring>

#include "assets/AssetIterator.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPResponseParsers.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

// The UID after the first "." of a source id: a signed 64-bit decimal with an optional sign.
bool ReadHistoryUID(const std::string& sourceId, int64_t& uid)
{
    const size_t dot = sourceId.find('.');
    if (dot == std::string::npos)
        return false;
    std::string_view text = std::string_view(sourceId).substr(dot + 1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = DVIMAP::ParseIMAPNumber64(text);
    if (!magnitude || *magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0))
        return false;
    uid = negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
    return true;
}

}  // namespace

int IMAPAssetStore::ResetFolderHistory(const std::string& folderId)
{
    SQLiteStatement statement =
        folderId.empty()
            ? SQLitePrepare(database, "DELETE FROM `IMAPAssetStore.FolderAssetHistory`", -1)
            : SQLitePrepare(database, "DELETE FROM `IMAPAssetStore.FolderAssetHistory`WHERE FOLDERUID=?1", -1,
                            folderId);
    SQLiteStepToDone(statement);
    return OperationSuccess;
}

int IMAPAssetStore::MapSourceStoreStatus(std::shared_ptr<IAssetStore> backupStore, const MetaInfoFilter& filter)
{
    // Only a store of the asset-store base has the lock and the open state this needs; any other
    // is refused before anything is written.
    auto backup = std::dynamic_pointer_cast<AssetStoreBase>(backupStore);
    if (!backup)
        return OperationFailed;
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (!isOpen || !backup->GetOpenState())
        return OperationFailed;
    SQLiteSavepoint savepoint(database, Utilities::GetUUID() + "-SNAPSHOT", true);
    auto items = backup->GetAllAssetIterator();
    if (!items)
        return OperationFailed;
    SQLiteStatement insert =
        SQLitePrepare(database, "INSERT OR REPLACE INTO `IMAPAssetStore.FolderAssetHistory` VALUES(?1, ?2, 1);", -1);
    const int initialized = items->Initialize();
    if (initialized != 0)
        return initialized;
    for (; items->IsValid(); items->Increment()) {
        const IAssetIterator::AssetMetaInfo info = items->GetMetaInfo();
        if (filter && !filter(info))
            continue;
        int64_t uid = 0;
        if (info.assetType != 2 || !ReadHistoryUID(info.secondaryId, uid))
            continue;
        SQLiteBindValues(insert, 1, info.folderId, uid);
        SQLiteStepToDone(insert);
        sqlite3_reset(insert.get());
    }
    return OperationSuccess;
}

int IMAPAssetStore::GetDeleteOption()
{
    const uint16_t capabilities = GetCapabilities();
    const bool move = (capabilities & DVIMAP::IMAPCapabilityMove) != 0;
    const bool uidPlus = (capabilities & DVIMAP::IMAPCapabilityUIDPlus) != 0;
    // Without MOVE and UIDPLUS a message can only be marked; without UIDPLUS it cannot be
    // expunged alone, so "permanently" would leave it marked while reporting success.
    if (!move && !uidPlus)
        return IMAPDeleteMarkOnly;
    int64_t value = IMAPDeleteMoveToTrash;
    SQLiteStatement select =
        SQLitePrepare(database, "SELECT VALUE from 'DBSchemaInfo' WHERE KEY='IMAP_DELETE_OPTION';", -1);
    if (!select || SQLiteStepInt64(select, value) != SQLITE_ROW)
        return IMAPDeleteMoveToTrash;
    if (value == IMAPDeletePermanently && !uidPlus)
        return IMAPDeleteMarkOnly;
    return static_cast<int>(value);
}

bool IMAPAssetStore::SetDeleteOption(int option)
{
    const uint16_t capabilities = GetCapabilities();
    const bool move = (capabilities & DVIMAP::IMAPCapabilityMove) != 0;
    const bool uidPlus = (capabilities & DVIMAP::IMAPCapabilityUIDPlus) != 0;
    if (!move && !uidPlus)
        return false;
    if (option == IMAPDeletePermanently && !uidPlus)
        return false;
    SQLiteStatement insert = SQLitePrepare(
        database, "INSERT OR REPLACE INTO 'DBSchemaInfo' (KEY, VALUE) VALUES ('IMAP_DELETE_OPTION', ?1)", -1,
        static_cast<int64_t>(option));
    return insert && SQLiteStepToDone(insert) == 0;
}

std::string IMAPAssetStore::GetTrashMailboxArgument()
{
    std::shared_ptr<IAssetFolderMutable> trash;
    std::shared_ptr<IAssetFolderMutable> named;
    for (const auto& folder : GetAllFolders()) {
        if (folder->GetAttributes() & IMAPAttributeTrash) {
            trash = folder;
            break;
        }
        if (!named) {
            const std::string name = DraveneStringUtilities::WideToUTF8(folder->GetName());
            if (DVIMAP::EqualsIgnoringASCIICase(name, "trash"))
                named = folder;
        }
    }
    if (!trash)
        trash = named;
    if (!trash)
        return "\"\"";
    const std::string path = DraveneStringUtilities::WideToUTF8(trash->GetPath());
    std::string quoted(1, '"');
    quoted.append(EscapeIMAPQuoted(path)).push_back('"');
    return quoted;
}

void IMAPAssetStore::WriteSchemaVersion()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    if (ReadDBSchemaVersion(database) < 212810) {
        SQLiteSavepoint savepoint(database, "DB_SCHEMA_FREEZE_12_UPGRADE", true);
        sqlite3_exec(database, "DROP TABLE IF EXISTS `IMAPAssetStore.FolderQueryState`;", nullptr, nullptr, nullptr);
        sqlite3_exec(database, "DROP TABLE IF EXISTS `IMAPAssetStore.FolderQueryStateV1`;", nullptr, nullptr, nullptr);
        savepoint.Release();
    }
    AssetStoreBase::WriteSchemaVersion();
}

}  // namespace DraveneMIMEEngineCommon
