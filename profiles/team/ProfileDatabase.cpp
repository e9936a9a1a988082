#include "profiles/team/ProfileDatabase.h"

#include <sqlite3.h>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "profiles/team/ProfileColumnTexts.h"

namespace VMRAppCommon {

using namespace DraveneCommon;

namespace {

constexpr char kMigrationSavepoint[] = "com.orvane.profiles.tablemigration";

int64_t CountTables(sqlite3* db, const char* name)
{
    auto statement = SQLitePrepare(db, "select count(*) from sqlite_master where type='table' and name=?1", -1,
                                   std::string(name));
    int64_t count = 0;
    if (SQLiteStepInt64(statement, count) != SQLITE_ROW)
        return 0;
    return count;
}

// Both old tables, or neither, are carried over; the caller's savepoint undoes a partial run.
int MigrateOldTables(sqlite3* db)
{
    if (CountTables(db, ProfileTables::kOldProfileInfo) > 0) {
        int result = sqlite3_exec(db, "DELETE FROM 'VMRTeamProfileManager.ProfileInfoV1';", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_exec(db,
                                  "INSERT INTO 'VMRTeamProfileManager.ProfileInfoV1' SELECT NULL, AGENTUID, "
                                  "PROFILENAME, PROFILEUID, PROFILETYPE, SOURCEINFO, SOURCETYPE, LASTSTATUS, "
                                  "SYNCHISTORY, SCHEDULEINFO, ASSETCOUNTDAY, LASTINDEXEDITEMID, AUTOBACKUPNEWFOLDERS, "
                                  "FLAGS, PROFILEUID FROM 'VMRTeamProfileManager.ProfileInfo';",
                                  nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = SQLiteExecRetryBusy(db, "DROP TABLE 'VMRTeamProfileManager.ProfileInfo';");
        if (result != SQLITE_OK) {
            DV_LOG(LogError, "%s ERROR: CreateProfileDatabaseTables - Profile rows could not be carried over (%s)\n",
                   sqlite3_errstr(result));
            return result;
        }
    }
    if (CountTables(db, ProfileTables::kOldFolderQueryStatus) > 0) {
        int result = sqlite3_exec(db,
                                  "INSERT INTO 'VMRTeamProfileManager.FolderQueryStatusV1' SELECT AGENTUID, "
                                  "PROFILEUID, FOLDERUID, STATUS FROM 'VMRTeamProfileManager.FolderQueryStatus';",
                                  nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = SQLiteExecRetryBusy(db, "DROP TABLE 'VMRTeamProfileManager.FolderQueryStatus';");
        if (result != SQLITE_OK) {
            DV_LOG(LogError,
                   "%s ERROR: CreateProfileDatabaseTables - Folder statuses could not be carried over (%s)\n",
                   sqlite3_errstr(result));
            return result;
        }
    }
    return SQLITE_OK;
}

}  // namespace

const std::vector<std::string>& ProfileTableStatements()
{
    static const std::vector<std::string> statements = {
        "CREATE TABLE IF NOT EXISTS 'VMRTeamProfileManager.ProfileInfoV1' ("
        "'ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,'AGENTUID' TEXT NOT NULL,'PROFILENAME' TEXT NOT NULL,"
        "'PROFILEUID' TEXT NOT NULL,'PROFILETYPE' INTEGER,'SOURCEINFO' TEXT,'SOURCETYPE' INTEGER,"
        "'LASTSTATUS' INTEGER,'SYNCHISTORY' TEXT,'SCHEDULEINFO' TEXT,'ASSETCOUNTDAY' TEXT,"
        "'LASTINDEXEDITEMID' INTEGER,'AUTOBACKUPNEWFOLDERS' INTEGER,'FLAGS' INTEGER,"
        "'PROFILEDATADIRNAME' TEXT UNIQUE NOT NULL);",
        "CREATE TABLE IF NOT EXISTS 'VMRTeamProfileManager.StoreInfo' ("
        "'ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,'AGENTUID' TEXT NOT NULL,'PROFILEUID' TEXT NOT NULL,"
        "'STORENAME' TEXT NOT NULL,'STOREUID' TEXT NOT NULL,'STORETYPE' INTEGER NOT NULL,'STOREROLE' INTEGER,"
        "'SPACELOCATIONS' TEXT,'MSPCONFIGURATION' TEXT,'CODEPAGE' INTEGER,'FLAGS' INTEGER);",
        "CREATE TABLE IF NOT EXISTS 'VMRTeamProfileManager.SpaceLocations' ("
        "'ROWID' INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,'AGENTUID' TEXT NOT NULL,"
        "'PROFILEUID' TEXT NOT NULL,'LOCATIONUID' TEXT,'SPACEUID' TEXT,'PATH' TEXT,'MAXSIZE' INTEGER,"
        "'STATUS' INTEGER,'REPLICATIONMODEOVERRIDE' INTEGER,'FLAGS' INTEGER);",
        "CREATE TABLE IF NOT EXISTS 'VMRTeamProfileManager.FolderQueryStatusV1' ("
        "'AGENTUID' TEXT NOT NULL,'PROFILEUID' TEXT NOT NULL,'FOLDERUID' TEXT NOT NULL,'STATUS' INTEGER,"
        "UNIQUE('AGENTUID','PROFILEUID','FOLDERUID'));",
    };
    return statements;
}

int CreateProfileDatabaseTables(sqlite3* db)
{
    int created = SQLITE_OK;
    for (const std::string& statement : ProfileTableStatements()) {
        int result = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
        if (result != SQLITE_OK && created == SQLITE_OK)
            created = result;
    }
    if (created != SQLITE_OK)
        return 2;
    SQLiteSavepoint savepoint(db, kMigrationSavepoint, false);
    if (!savepoint.IsOpen())
        return 2;
    if (MigrateOldTables(db) != SQLITE_OK)
        return 2;  // the savepoint's destructor rolls everything back
    return savepoint.Release() == SQLITE_OK ? 0 : 2;
}

int64_t InsertProfileRow(sqlite3* db, const std::string& agentUID, const std::string& profileUID,
                         const std::u16string& profileName, int profileKind, int sourceType, uint64_t flags)
{
    const std::string name = DraveneStringUtilities::WideToUTF8(profileName);
    const std::string folderName = ProfileDataDirName(profileUID, profileKind, sourceType);
    SQLiteLockedSavepoint locked(db, false);
    auto statement = SQLitePrepare(db,
                                   "INSERT INTO 'VMRTeamProfileManager.ProfileInfoV1' VALUES(NULL, ?1, ?2, ?3, ?4, "
                                   "NULL, ?5, 0, NULL, NULL, NULL, 0, 1, ?6, ?7)",
                                   -1, agentUID, name, profileUID, profileKind, sourceType,
                                   static_cast<int64_t>(StoredFlags(flags)), folderName);
    if (SQLiteStepToDone(statement) != 0)
        return -1;
    return sqlite3_last_insert_rowid(db);
}

int ListProfileRowIds(sqlite3* db, const std::string& agentUID, std::vector<int64_t>& rowIds)
{
    auto statement = SQLitePrepare(db, "SELECT ROWID FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE AGENTUID=?1",
                                   -1, agentUID);
    if (!statement)
        return SQLITE_ERROR;
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(statement.get(), 0) != SQLITE_NULL)
            rowIds.push_back(sqlite3_column_int64(statement.get(), 0));
    }
    return result == SQLITE_DONE ? 0 : result;
}

}  // namespace VMRAppCommon
