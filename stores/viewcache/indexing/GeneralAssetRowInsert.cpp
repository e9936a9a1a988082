#include <sqlite3.h>

#include "core/sqlite/SQLiteStatement.h"
#include "stores/viewcache/indexing/DetailRowInsert.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"

namespace DraveneMIMEEngineCommon {

int64_t InsertGeneralAssetRow(sqlite3* db, const ViewCacheGeneralAssetRow& row, int64_t rowId)
{
    if (db == nullptr || row.BackupID.empty())
        return 0;
    const char insert[] =
        "INSERT INTO `GeneralAssetDetailsV1`(`ROWID`, `ASSETTYPE`, `DISPLAYDETAILS`, `FOLDERID`, `DATECREATED`, "
        "`FLAGS`, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID`, `DATEEXPIRED`) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL);";
    DraveneCommon::SQLiteStatement statement = DraveneCommon::SQLitePrepareStatement(db, insert, sizeof(insert) - 1);
    if (!statement)
        return 0;
    if (rowId > 0)
        DraveneCommon::SQLiteBindInt64(statement, 1, rowId);
    if (DraveneCommon::SQLiteBindValues(statement, 2, static_cast<int64_t>(row.AssetType), row.DisplayName,
                                        row.FolderID, row.Time, static_cast<int64_t>(row.Flags),
                                        static_cast<int64_t>(row.AssetHash), row.SourceID, row.BackupID) != 0)
        return 0;
    return StepAndReadRowId(db, statement);
}

}  // namespace DraveneMIMEEngineCommon
