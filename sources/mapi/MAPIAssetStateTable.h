// The per-message backup state of an Outlook profile store, one row per message in the store's
// own database: which messages are new, changed or gone since they were backed up. The SQL is
// fixed and every value is bound; none of the functions throws. Callers that write hold the
// connection's mutex (SQLiteLockedSavepoint), so the advise sink and the iterator never interleave.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// The row states (`BACKEDUP`).
enum MAPIAssetState : int {
    MAPIAssetNew = 0,       // found in the folder, not backed up yet
    MAPIAssetBackedUp = 1,  // backed up and unchanged since
    MAPIAssetModified = 2,  // changed since it was backed up (or before its first backup)
    MAPIAssetGone = 3,      // gone from the folder since it was backed up
};

void CreateMAPIAssetTable(sqlite3* db);

// Writes the message's row in the folder with the state (time 0), replacing any row of the
// message. True when a row was written.
bool WriteMAPIAssetRow(sqlite3* db, const std::string& folderId, const std::string& entryId, int state);
// The message left the folder: a backed-up row becomes gone, a row in any other state goes. True
// when a row changed.
bool RemoveMAPIAssetRow(sqlite3* db, const std::string& folderId, const std::string& entryId);
// Deletes the rows of one folder, or every row for an empty id.
void ClearMAPIAssetRows(sqlite3* db, const std::string& folderId);
// Marks a message that a backup holds as backed up (time 0: not known yet) unless it has a row.
void MapMAPIAssetRow(sqlite3* db, const std::string& folderId, const std::string& entryId);

}  // namespace DraveneMIMEEngineCommon
