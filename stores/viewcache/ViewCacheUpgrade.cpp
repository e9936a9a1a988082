// The upgrade of older cache layouts. Each step is cumulative: a database at an older level passes
// through every later step. Statements whose failure is harmless (a column that already exists, an
// index that is there) stay unchecked; every copy, update and drop is checked, and one failure
// rolls the whole upgrade back, so the old tables are never dropped after a copy that failed.
#include <sqlite3.h>

#include <string>

#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/UUID.h"
#include "search/query/FullTextWords.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

namespace ViewCacheTablesSQL {
// The upgrade builds the subject index from these shared texts, so that an upgraded database and a
// new one get the same definition.
extern const char* const Conversation;
extern const char* const MessageSubjectIndex;
}  // namespace ViewCacheTablesSQL

namespace {

using namespace DraveneCommon;

// Virtual tables are listed in sqlite_master with type 'table' too, so this also finds the
// full-text table Conversation. The name is pasted between quotes and must not contain an
// apostrophe; the callers pass fixed names.
bool UpgradeTableExists(sqlite3* db, const std::string& table)
{
    // Stays 0 when the query cannot run, so a failure reads as a missing table.
    int64_t count = 0;
    const std::string sql = "select count(*) from sqlite_master where type='table' and name='" + table + "'";
    sqlite3_exec(db, sql.c_str(), SQLiteExecReadInt64, &count, nullptr);
    return count > 0;
}

// Runs one checked statement; false, with a log line, when it fails.
bool UpgradeRun(sqlite3* db, const std::string& sql)
{
    // SQLite allocates this message and the caller must free it. It can stay null on failure,
    // hence the fallback to sqlite3_errstr; sqlite3_free accepts null.
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK)
        DV_LOG(LogError, "%s ERROR: View cache upgrade statement failed (%d: %s): %s\n", result,
               error ? error : sqlite3_errstr(result), sql.c_str());
    sqlite3_free(error);
    return result == SQLITE_OK;
}

// Works like UpgradeRun, but goes through SQLiteExecRetryBusy instead of a single sqlite3_exec.
bool UpgradeDrop(sqlite3* db, const std::string& sql)
{
    const int result = SQLiteExecRetryBusy(db, sql);
    if (result != SQLITE_OK)
        DV_LOG(LogError, "%s ERROR: View cache upgrade statement failed (%d): %s\n", result, sql.c_str());
    return result == SQLITE_OK;
}

// Only for statements that may fail because their work is already done. Such an error leaves the
// surrounding savepoint open, so the upgrade can go on.
void UpgradeRunUnchecked(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// One copy statement cut in two where the creation time belongs. With now = 1700000000 the general
// details read "... `DISPLAYDETAILS`, 1700000000, 0, `ASSETHASH` ...": the rows of all four tables
// get that one DATECREATED. FLAGS starts at 0, except for messages, which take over
// HASATTACHMENTS.
struct OldDetailCopy {
    const char* table;
    const char* before;
    const char* after;
};

// In the order the upgrade copies them.
const OldDetailCopy kOldDetailCopies[] = {
    {"GeneralAssetDetails",
     "INSERT INTO GeneralAssetDetailsV1(`ROWID`, `ASSETTYPE`, `DISPLAYDETAILS`, `DATECREATED`, `FLAGS`, `ASSETHASH`, "
     "`SOURCEASSETTRACKID`, `BACKUPASSETTRACKID`) SELECT `ROWID`, `ASSETTYPE`, `DISPLAYDETAILS`, ",
     ", 0, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID` FROM `GeneralAssetDetails`;"},
    {"CalendarDetails",
     "INSERT INTO `CalendarDetailsV1`(`ROWID`, `EVENTUID`, `STARTDATE`, `RECURRENCETYPE`, `SIZE`, `FOLDERID`, "
     "`DATECREATED`, `FLAGS`, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID`) SELECT `ROWID`, `EVENTUID`, "
     "`STARTDATE`, `RECURRENCETYPE`, `SIZE`, `FOLDERID`, ",
     ", 0, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID` FROM `CalendarDetails`;"},
    {"ContactDetails",
     "INSERT INTO ContactDetailsV1(`ROWID`, `CONTACTUID`, `CONTACTNAME`, `DISPLAYDETAILS`, `SIZE`, `FOLDERID`, "
     "`DATECREATED`, `FLAGS`, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID`) SELECT `ROWID`, `CONTACTUID`, "
     "`CONTACTNAME`, `DISPLAYDETAILS`, `SIZE`, `FOLDERID`, ",
     ", 0, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID` FROM `ContactDetails`;"},
    {"MessageDetails",
     "INSERT INTO `MessageDetailsV1`(`ROWID`, `MESSAGEID`, `REFERENCES`, `DATESENT`, `DATERECEIVED`, `SIZE`, "
     "`FOLDERID`, `DATECREATED`, `FLAGS`, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID`) SELECT `ROWID`, "
     "`MESSAGEID`, `REFERENCES`, `DATESENT`, `DATERECEIVED`, `SIZE`, `FOLDERID`, ",
     ", `HASATTACHMENTS`, `ASSETHASH`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID` FROM `MessageDetails`;"},
};

// Moves the unversioned detail tables into their V1 successors. The ROWIDs are copied as they are,
// because attendees and full-text rows point at them. A ROWID already taken in the new table makes
// the INSERT fail, and with it the whole upgrade.
bool CopyOldDetailTables(sqlite3* db, int64_t now)
{
    for (const OldDetailCopy& copy : kOldDetailCopies) {
        // An old table may be absent, for instance when the database already has the new layout
        // only; there is nothing to copy then.
        if (!UpgradeTableExists(db, copy.table))
            continue;
        if (!UpgradeRun(db, std::string(copy.before) + std::to_string(now) + copy.after))
            return false;
        // Dropped only after its copy succeeded. The drop also makes UpgradeTableExists skip this
        // table if the upgrade is ever run again.
        if (!UpgradeDrop(db, std::string("DROP TABLE `") + copy.table + "`;"))
            return false;
    }
    return true;
}

// Copies the folders with their ROWIDs, so that PARENTFOLDERROWID and the FOLDERID of the detail
// rows stay valid. The old table has no partial or deleted counts to copy, so both start at 0.
bool CopyOldFolders(sqlite3* db)
{
    // A database without a version may already hold only the new folder table.
    if (!UpgradeTableExists(db, "Folders"))
        return true;
    // The && keeps the order: a failed copy returns before the drop is reached.
    return UpgradeRun(db,
                      "INSERT INTO `FoldersV1`(`ROWID`, `NAME`, `FOLDERUID`, `PARENTFOLDERROWID`, `DEFAULTTYPE`, "
                      "`CONTENTCOUNT`, `UNREADCOUNT`, `PARTIALCOUNT`, `DELETEDCOUNT`) SELECT `ROWID`, `NAME`, "
                      "`FOLDERUID`, `PARENTFOLDERROWID`, `DEFAULTTYPE`, `CONTENTCOUNT`, `UNREADCOUNT`, 0, 0 FROM "
                      "`Folders`;") &&
           UpgradeDrop(db, "DROP TABLE `Folders`");
}

// Older caches keep the subject in the full-text table itself. It is copied into MessageDetailsV1
// first, then Conversation is made again as an index over that column. The copy must come before
// the drop, which would otherwise take the only subjects along.
bool MoveSubjectsIntoMessages(sqlite3* db)
{
    // Fails harmlessly when the column is there already.
    UpgradeRunUnchecked(db, "ALTER TABLE `MessageDetailsV1` ADD `SUBJECT` TEXT COLLATE NOCASE;");
    if (UpgradeTableExists(db, "Conversation")) {
        // The EXISTS condition leaves messages without a Conversation row alone; without it their
        // SUBJECT would be overwritten with NULL.
        if (!UpgradeRun(db,
                        "UPDATE `MessageDetailsV1` SET `SUBJECT` = (SELECT `Conversation`.`SUBJECT` FROM "
                        "`Conversation` WHERE `Conversation`.`ROWID` = `MessageDetailsV1`.`ROWID`)WHERE EXISTS "
                        "(SELECT * FROM `Conversation` WHERE `Conversation`.`ROWID` = `MessageDetailsV1`.`ROWID`);"))
            return false;
        // Needed because the new definition says IF NOT EXISTS: with the old table still there, it
        // would succeed and change nothing.
        if (!UpgradeDrop(db, "DROP TABLE `Conversation`;"))
            return false;
    }
    // 'rebuild' is an FTS4 command that discards the index and reads every row of the content
    // table again, so SUBJECT must be filled by now.
    if (!UpgradeRun(db, ViewCacheTablesSQL::Conversation) ||
        !UpgradeRun(db, "INSERT INTO Conversation(Conversation) VALUES('rebuild');"))
        return false;
    // Only possible now that the column exists. An index that is already there is no error.
    UpgradeRunUnchecked(db, ViewCacheTablesSQL::MessageSubjectIndex);
    return true;
}

// False when a statement fails; the deletion rows are read to the end either way.
bool ExpireDeletedFolders(sqlite3* db)
{
    SQLiteStatement deletions =
        SQLitePrepareStatement(db, "SELECT FOLDERROWID, DATECREATED FROM `FolderHistory` WHERE UPDATEACTION = 1", -1);
    if (!deletions)
        return false;
    // A failed update is remembered instead of ending the loop, so the remaining folders and
    // tables still get their dates.
    bool complete = true;
    int step;
    while ((step = sqlite3_step(deletions.get())) == SQLITE_ROW) {
        int64_t folder = 0, deleted = 0;
        SQLiteColumnInt64(deletions, 0, folder);
        SQLiteColumnInt64(deletions, 1, deleted);
        for (const DetailTable& table : DetailTables) {
            // Only rows without a date are touched, so a repeated run changes no date already set.
            // If folder 7 has deletions at 1000 and 2000 and the first is read first, its items
            // get 1000 and the second finds none left to date.
            const std::string sql = std::string("UPDATE `") + table.name +
                                    "` SET DATEEXPIRED=?1 WHERE FOLDERID=?2 AND (DATEEXPIRED IS NULL OR DATEEXPIRED=0);";
            if (SQLiteStepToDone(SQLitePrepare(db, sql.c_str(), -1, deleted, folder)) != 0)
                complete = false;
        }
    }
    return complete && step == SQLITE_DONE;
}

// For statements that return no rows: anything but SQLITE_DONE is a failure, and so is a statement
// that could not be prepared. The statement is not reset here; a caller that uses it again must do
// that.
bool StepChecked(const SQLiteStatement& statement)
{
    const int result = statement ? sqlite3_step(statement.get()) : SQLITE_ERROR;
    if (result != SQLITE_DONE)
        DV_LOG(LogError, "%s ERROR: View cache upgrade update failed (%d)\n", result);
    return result == SQLITE_DONE;
}

// Gives older rows the date on which they stopped being current. A row with generation n above 0
// expires when the row of generation n - 1 with the same source id and folder was created. Rows of
// generation 0 get a date only from a folder deletion.
bool ExpireSupersededVersions(sqlite3* db)
{
    // The column must exist before ExpireDeletedFolders, whose updates name it. Where it is
    // already there the statement fails without effect.
    for (const char* name : {"GeneralAssetDetailsV1", "CalendarDetailsV1", "ContactDetailsV1", "MessageDetailsV1"})
        UpgradeRunUnchecked(db, std::string("ALTER TABLE `") + name + "` ADD `DATEEXPIRED` INTEGER;");
    if (!ExpireDeletedFolders(db))
        return false;
    for (const DetailTable& table : DetailTables) {
        const std::string name = table.name;
        const std::string selectSQL =
            "SELECT ROWID, SOURCEASSETTRACKID, FOLDERID, FLAGS FROM `" + name + "` WHERE (FLAGS >> 24) > 0;";
        const std::string updateSQL = "UPDATE `" + name + "` SET DATEEXPIRED = (SELECT DATECREATED FROM `" + name +
                                      "` WHERE SOURCEASSETTRACKID = ?1 AND FOLDERID = ?2 AND (FLAGS >> 24) = ?3) "
                                      "WHERE ROWID = ?4;";
        SQLiteStatement select = SQLitePrepareStatement(db, selectSQL.c_str(), -1);
        SQLiteStatement update = SQLitePrepareStatement(db, updateSQL.c_str(), -1);
        if (!select || !update)
            return false;
        int step;
        // The update runs on the table being read, but changes neither the ROWID nor FLAGS, so it
        // does not alter which rows this loop visits.
        while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
            std::string source;
            int64_t folder = 0, flags = 0, row = 0;
            SQLiteColumnInt64(select, 0, row);
            SQLiteColumnText(select, 1, source);
            SQLiteColumnInt64(select, 2, folder);
            SQLiteColumnInt64(select, 3, flags);
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            sqlite3_reset(update.get());
            // The generation as SQLite computes it, 64-bit: no generation bit is cut.
            if (SQLiteBindValues(update, 1, source, folder, (flags >> 24) - 1, row) != SQLITE_OK ||
                !StepChecked(update))
                return false;
        }
        if (step != SQLITE_DONE)
            return false;
    }
    return true;
}

// A date of 0 is taken from the other column: sent 500 and received 0 become 500 and 500. If both
// are 0 they stay 0, and NULL is not matched by = 0.
bool FillMissingMessageDates(sqlite3* db)
{
    for (const char* sql : {"UPDATE `MessageDetailsV1` SET DATERECEIVED = DATESENT WHERE DATERECEIVED = 0;",
                            "UPDATE `MessageDetailsV1` SET DATESENT = DATERECEIVED WHERE DATESENT = 0;"})
        if (SQLiteStepToDone(SQLitePrepareStatement(db, sql, -1)) != 0)
            return false;
    return true;
}

// The row with this key and the value 1 marks a database whose subject index holds the word form.
constexpr const char* kWordFormKey = "FULLTEXT_WORD_FORM";

// A missing table or row leaves the value empty and counts as not done, so the index is then
// built.
bool HasFullTextWordForm(sqlite3* db)
{
    std::string value;
    const std::string sql = std::string("SELECT VALUE FROM DBSchemaInfo WHERE KEY='") + kWordFormKey + "'";
    sqlite3_exec(db, sql.c_str(), SQLiteExecAppendText, &value, nullptr);
    return value == "1";
}

// The subject index made again from the detail rows, each subject in its word form. An
// external-content index cannot be told to forget everything, so it is made anew; the subjects
// themselves stay in MessageDetailsV1.
bool IndexSubjectWords(sqlite3* db)
{
    // The definition says IF NOT EXISTS, so the drop has to come first to get an empty index.
    if (!UpgradeDrop(db, "DROP TABLE IF EXISTS `Conversation`;") || !UpgradeRun(db, ViewCacheTablesSQL::Conversation))
        return false;
    SQLiteStatement select = SQLitePrepareStatement(db, "SELECT ROWID, SUBJECT FROM `MessageDetailsV1`;", -1);
    // Only the index receives the converted words; reading SUBJECT through Conversation still
    // gives the original from MessageDetailsV1. A later 'rebuild' would index those originals
    // again and undo the word form.
    SQLiteStatement insert = SQLitePrepareStatement(db, "INSERT INTO Conversation(ROWID, SUBJECT) VALUES(?1, ?2);", -1);
    if (!select || !insert)
        return false;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        int64_t row = 0;
        SQLiteColumnInt64(select, 0, row);
        sqlite3_reset(insert.get());
        // A reset keeps the old bindings. Without this line a message with a NULL subject would be
        // indexed under the subject of the message before it.
        sqlite3_clear_bindings(insert.get());
        SQLiteBindInt64(insert, 1, row);
        if (sqlite3_column_type(select.get(), 1) != SQLITE_NULL) {
            std::string subject;
            SQLiteColumnText(select, 1, subject);
            if (SQLiteBindValues(insert, 2, FullTextIndexWords(subject)) != SQLITE_OK)
                return false;
        }
        if (!StepChecked(insert))
            return false;
    }
    return step == SQLITE_DONE;
}

// The marker is written last, after the index is complete, and both callers hold a savepoint
// around the whole, so an interrupted run leaves no marker and is repeated.
bool GiveSubjectsWordForm(sqlite3* db)
{
    if (HasFullTextWordForm(db))
        return true;
    return UpgradeRun(db, "CREATE TABLE IF NOT EXISTS 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);") &&
           IndexSubjectWords(db) &&
           UpgradeRun(db, std::string("INSERT OR REPLACE INTO DBSchemaInfo VALUES('") + kWordFormKey + "', '1');");
}

// Steps run from oldest to newest, and each relies on the tables and columns the earlier ones
// left. Version 0 goes through all of them; version 200000 skips the copies and the subjects, but
// runs the two date steps and the word form. The word form has to follow MoveSubjectsIntoMessages,
// whose rebuild indexes the subjects unconverted.
bool RunUpgradeSteps(sqlite3* db, int32_t version, int64_t now)
{
    if (version == 0 && !CopyOldDetailTables(db, now))
        return false;
    if ((version == 0 || version < 170502) && !CopyOldFolders(db))
        return false;
    if (version < 180411 && !MoveSubjectsIntoMessages(db))
        return false;
    if (version < 212810 && !ExpireSupersededVersions(db))
        return false;
    if (version < 220530 && !FillMissingMessageDates(db))
        return false;
    return GiveSubjectsWordForm(db);
}

}  // namespace

// Returns 0 when the upgrade is committed and 2 otherwise. The time in now is used only as
// DATECREATED for rows copied from unversioned tables.
int UpgradeViewCacheDatabase(sqlite3* db, int32_t version, int64_t now)
{
    if (!db)
        return 2;
    // Rolled back unless released below, so a failed step leaves the old layout and version.
    SQLiteSavepoint savepoint(db, "com.orvane.upgradeviewcache." + Utilities::GetUUID(), false);
    if (!savepoint.IsOpen()) {
        DV_LOG(LogError, "%s ERROR: Unable to begin the view cache upgrade (%d)\n", savepoint.OpenResult());
        return 2;
    }
    if (!RunUpgradeSteps(db, version, now)) {
        DV_LOG(LogError, "%s ERROR: View cache upgrade from version %d failed; the old layout is kept\n",
               static_cast<int>(version));
        return 2;
    }
    // Written inside the savepoint, so the new version and the new layout take effect together or
    // not at all. It is read back below, since the write gives no result that is checked here.
    WriteDBSchemaVersion(db);
    if (ReadDBSchemaVersion(db) != kViewCacheSchemaVersion || savepoint.Release() != 0) {
        DV_LOG(LogError, "%s ERROR: View cache upgrade from version %d could not be committed\n",
               static_cast<int>(version));
        return 2;
    }
    return 0;
}

// Serves caches that already have the current version but no word form yet, new ones included. It
// returns 0 when nothing is to be done, so it can run at each opening.
int UpgradeFullTextWordForm(sqlite3* db)
{
    if (!db)
        return 2;
    // An older layout may still lack the SUBJECT column; it gets the word form as the last step of
    // UpgradeViewCacheDatabase instead.
    if (ReadDBSchemaVersion(db) < kViewCacheSchemaVersion || HasFullTextWordForm(db))
        return 0;
    SQLiteSavepoint savepoint(db, "com.orvane.upgradeviewcache." + Utilities::GetUUID(), false);
    if (!savepoint.IsOpen() || !GiveSubjectsWordForm(db) || savepoint.Release() != 0) {
        DV_LOG(LogError, "%s ERROR: The subject index of the view cache could not be given its word form\n");
        return 2;
    }
    return 0;
}

// Runs the deletion step of the upgrade on its own. No savepoint is opened here, so each update
// stands by itself unless the caller already holds a transaction. A null connection does nothing.
int ApplyFolderDeletionExpiry(sqlite3* db)
{
    if (db)
        ExpireDeletedFolders(db);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
