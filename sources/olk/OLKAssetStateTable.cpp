#include "sources/olk/OLKAssetStateTable.h"

#include <sqlite3.h>

#include <string>

#include "core/sqlite/SQLiteSavepoint.h"
#include "core/text/UUID.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLiteStatement;

void CreateAssetTable(sqlite3* db)
{
    if (!db)
        return;
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS `OLKDatabaseStore.Assets` (`ASSETID`\tINTEGER,`FOLDERID`\tINTEGER,"
                 "`MODIFIED`\tINTEGER,PRIMARY KEY (`FOLDERID`, `ASSETID`));CREATE INDEX "
                 "`OLKDatabaseStore.AssetIndex` ON `OLKDatabaseStore.Assets` (`ASSETID`);",
                 nullptr, nullptr, nullptr);
}

void AssetStateCursor::Open(sqlite3* db, bool allFolders, uint64_t folder)
{
    Close();
    const char* sql = allFolders ? "SELECT assets.ASSETID, assets.MODIFIED, assets.FOLDERID FROM "
                                   "`OLKDatabaseStore.Assets` AS assets;"
                                 : "SELECT assets.ASSETID, assets.MODIFIED, assets.FOLDERID FROM "
                                   "`OLKDatabaseStore.Assets` AS assets WHERE assets.FOLDERID = ?1;";
    statement_ = DraveneCommon::SQLitePrepareStatement(db, sql, -1);
    if (!statement_ || (!allFolders && DraveneCommon::SQLiteBindInt64(statement_, 1, static_cast<int64_t>(folder)) != 0)) {
        statement_.reset();
        atEnd_ = true;
        return;
    }
    ReadRow(sqlite3_step(statement_.get()));
}

void AssetStateCursor::ReadRow(int stepResult)
{
    if (stepResult != SQLITE_ROW) {
        atEnd_ = true;
        itemId = folderId = static_cast<uint64_t>(-1);
        modified = -1;
        return;
    }
    atEnd_ = false;
    itemId = static_cast<uint64_t>(sqlite3_column_int64(statement_.get(), 0));
    modified = sqlite3_column_int64(statement_.get(), 1);
    folderId = static_cast<uint64_t>(sqlite3_column_int64(statement_.get(), 2));
}

void AssetStateCursor::Next()
{
    if (atEnd_ || !statement_)
        return;
    ReadRow(sqlite3_step(statement_.get()));
}

void AssetStateCursor::Close()
{
    statement_.reset();
    atEnd_ = true;
}

void MarkAssetsSettled(sqlite3* db, uint64_t folderId, uint64_t itemId)
{
    SQLiteStatement statement =
        itemId != 0
            ? DraveneCommon::SQLitePrepare(db,
                                           "UPDATE `OLKDatabaseStore.Assets` SET `MODIFIED` = -1 WHERE FOLDERID = ?1 "
                                           "AND ASSETID = ?2;",
                                           -1, static_cast<int64_t>(folderId), static_cast<int64_t>(itemId))
            : DraveneCommon::SQLitePrepare(db, "UPDATE `OLKDatabaseStore.Assets` SET `MODIFIED` = -1 WHERE FOLDERID = ?1;",
                                           -1, static_cast<int64_t>(folderId));
    DraveneCommon::SQLiteStepToDone(statement);
}

bool DeleteAssetState(sqlite3* db, uint64_t itemId, uint64_t folderId)
{
    SQLiteStatement statement = DraveneCommon::SQLitePrepareStatement(
        db, "DELETE FROM `OLKDatabaseStore.Assets` WHERE `ASSETID` = ?1 AND `FOLDERID` = ?2;", -1);
    if (!statement)
        return false;
    if (DraveneCommon::SQLiteBindValues(statement, 1, static_cast<int64_t>(itemId), static_cast<int64_t>(folderId)) != 0)
        return false;
    return DraveneCommon::SQLiteStepToDone(statement) == 0;
}

void DeleteAssetStates(sqlite3* db, bool allFolders, uint64_t folderId, uint64_t itemId)
{
    SQLiteStatement statement;
    if (allFolders)
        statement = DraveneCommon::SQLitePrepare(db, "DELETE FROM `OLKDatabaseStore.Assets`;", -1);
    else if (itemId != 0)
        statement = DraveneCommon::SQLitePrepare(db, "DELETE FROM `OLKDatabaseStore.Assets` WHERE FOLDERID=?1 AND "
                                                     "ASSETID = ?2;",
                                                 -1, static_cast<int64_t>(folderId), static_cast<int64_t>(itemId));
    else
        statement = DraveneCommon::SQLitePrepare(db, "DELETE FROM `OLKDatabaseStore.Assets` WHERE FOLDERID=?1;", -1,
                                                 static_cast<int64_t>(folderId));
    DraveneCommon::SQLiteStepToDone(statement);
}

bool UpdateAssetStates(sqlite3* db, const uint64_t* itemIds, size_t count, uint64_t folderId, int64_t modified,
                       bool insertOnly)
{
    // Released on leaving, never rolled back: the rows join an enclosing transaction if there is one.
    DraveneCommon::SQLiteSavepoint savepoint(db, "com.orvane.updateasset.olkdb" + Utilities::GetUUID(), true);
    SQLiteStatement statement = DraveneCommon::SQLitePrepareStatement(
        db,
        insertOnly ? "INSERT INTO `OLKDatabaseStore.Assets` (`ASSETID`, `FOLDERID`, `MODIFIED`) VALUES (?1, ?2, ?3);"
                   : "INSERT OR REPLACE INTO `OLKDatabaseStore.Assets` (`ASSETID`, `FOLDERID`, `MODIFIED`) VALUES "
                     "(?1, ?2, ?3);",
        -1);
    if (!statement)
        return false;
    for (size_t i = 0; i < count; ++i) {
        DraveneCommon::SQLiteDetail::Reset(statement);
        if (DraveneCommon::SQLiteBindValues(statement, 1, static_cast<int64_t>(itemIds[i]),
                                            static_cast<int64_t>(folderId), modified) == 0)
            sqlite3_step(statement.get());
    }
    return true;
}

}  // namespace DraveneMIMEEngineCommon
