#include "sources/mapi/MAPIAssetStateTable.h"

#include <sqlite3.h>

#include "core/sqlite/SQLiteStatement.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Steps a prepared and bound statement once; true when it ran and changed a row.
bool StepChanged(sqlite3* db, const DraveneCommon::SQLiteStatement& statement)
{
    if (!statement)
        return false;
    return sqlite3_step(statement.get()) == SQLITE_DONE && sqlite3_changes(db) > 0;
}

}  // namespace

void CreateMAPIAssetTable(sqlite3* db)
{
    if (!db)
        return;
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS `MAPIAssetStore.MAPIAssets` (`ROWID` INTEGER PRIMARY KEY AUTOINCREMENT "
                 "UNIQUE, `FOLDERUID` TEXT, `ENTRYID` TEXT UNIQUE, `LASTMODIFICATIONTIME` INTEGER, `BACKEDUP` "
                 "INTEGER, UNIQUE(`FOLDERUID`, `ENTRYID`));",
                 nullptr, nullptr, nullptr);
}

bool WriteMAPIAssetRow(sqlite3* db, const std::string& folderId, const std::string& entryId, int state)
{
    if (!db)
        return false;
    return StepChanged(db, DraveneCommon::SQLitePrepare(
                               db, "INSERT OR REPLACE INTO `MAPIAssetStore.MAPIAssets` VALUES(NULL, ?1, ?2, '0', ?3)",
                               -1, folderId, entryId, static_cast<int64_t>(state)));
}

bool RemoveMAPIAssetRow(sqlite3* db, const std::string& folderId, const std::string& entryId)
{
    if (!db)
        return false;
    if (StepChanged(db, DraveneCommon::SQLitePrepare(db,
                                                     "UPDATE `MAPIAssetStore.MAPIAssets` SET `BACKEDUP`=3 WHERE "
                                                     "`ENTRYID`=?1 AND FOLDERUID=?2 AND `BACKEDUP`=1",
                                                     -1, entryId, folderId)))
        return true;
    return StepChanged(db, DraveneCommon::SQLitePrepare(
                               db, "DELETE FROM `MAPIAssetStore.MAPIAssets` WHERE `ENTRYID`=?1 AND FOLDERUID=?2", -1,
                               entryId, folderId));
}

void ClearMAPIAssetRows(sqlite3* db, const std::string& folderId)
{
    if (!db)
        return;
    DraveneCommon::SQLiteStatement statement =
        folderId.empty()
            ? DraveneCommon::SQLitePrepare(db, "DELETE FROM `MAPIAssetStore.MAPIAssets`", -1)
            : DraveneCommon::SQLitePrepare(db, "DELETE FROM `MAPIAssetStore.MAPIAssets` WHERE FOLDERUID=?1", -1,
                                           folderId);
    StepChanged(db, statement);
}

void MapMAPIAssetRow(sqlite3* db, const std::string& folderId, const std::string& entryId)
{
    if (!db)
        return;
    // A message that has a row keeps it: the insert fails on the unique entry id.
    StepChanged(db, DraveneCommon::SQLitePrepare(db, "INSERT INTO `MAPIAssetStore.MAPIAssets` VALUES(NULL, ?1, ?2, 0, 1);",
                                                 -1, folderId, entryId));
}

}  // namespace DraveneMIMEEngineCommon
