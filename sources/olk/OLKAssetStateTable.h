// The per-item backup state of an Outlook for Mac store, one row per (folder, item), in the
// store's own database. None of the operations throws; the SQL is fixed and every value is bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/sqlite/SQLiteStatement.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// MODIFIED values with a meaning of their own.
constexpr int64_t kOLKStateReportedNew = 0;
constexpr int64_t kOLKStateSettled = -1;

void CreateAssetTable(sqlite3* db);

// Reads the rows of one folder, or of every folder. A folder's id is any 64-bit value, so "all
// folders" is a flag of its own rather than a reserved id.
class AssetStateCursor {
public:
    void Open(sqlite3* db, bool allFolders, uint64_t folderId);
    void Next();
    void Close();
    bool AtEnd() const { return atEnd_; }

    uint64_t itemId = 0;
    uint64_t folderId = 0;
    int64_t modified = 0;

private:
    void ReadRow(int stepResult);

    DraveneCommon::SQLiteStatement statement_;
    bool atEnd_ = true;
};

// Sets MODIFIED to -1 for the folder's rows, or for one item of it when the item id is not 0.
void MarkAssetsSettled(sqlite3* db, uint64_t folderId, uint64_t itemId);
// True when the statement ran without error.
bool DeleteAssetState(sqlite3* db, uint64_t itemId, uint64_t folderId);
// Every row (allFolders), the rows of one folder, or one item of it when the item id is not 0.
void DeleteAssetStates(sqlite3* db, bool allFolders, uint64_t folderId, uint64_t itemId);
// One statement for the whole list inside one savepoint; false only when it cannot be prepared.
// Insert-only keeps a row that exists.
bool UpdateAssetStates(sqlite3* db, const uint64_t* itemIds, size_t count, uint64_t folderId, int64_t modified,
                       bool insertOnly);

}  // namespace DraveneMIMEEngineCommon
