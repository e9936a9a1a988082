// The settings, stores, server configurations, schedule, folder statuses and sync history of a
// legacy profile over its own database. Values that earlier versions formatted into the statement
// text are bound here: the stored values are the same, and a quote in a uid or schedule id can no
// longer change the statement.
#include <sqlite3.h>

#include <filesystem>

#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/HeadlessProgressPresenter.h"
#include "profiles/legacy/LegacyProfileTables.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDataRemoval.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using namespace DraveneMIMEEngineCommon;
using DraveneStringUtilities::WideToUTF8;

namespace {

std::shared_ptr<ServerConfiguration> FirstServerConfiguration(const StoreInfo& row)
{
    return row.locations.empty() ? nullptr : std::dynamic_pointer_cast<ServerConfiguration>(row.locations.front());
}

void AssignLocationsToStore(sqlite3* db, int64_t storeId, const std::vector<VMRProfileBase::LocationPtr>& locations)
{
    for (const auto& location : locations) {
        auto storage = std::dynamic_pointer_cast<StorageLocation>(location);
        if (!storage)
            continue;
        SQLiteStepToDone(SQLitePrepare(db, "UPDATE 'VMRProfile.StorageLocations' SET STOREID=?1 WHERE LOCATIONUID=?2",
                                       -1, storeId, storage->locationId));
    }
}

void InsertServerConfiguration(sqlite3* db, int64_t storeId, const ServerConfiguration& configuration)
{
    SQLiteStepToDone(SQLitePrepare(db, "INSERT INTO 'VMRProfile.MSPConfiguration' VALUES(NULL, ?1, ?2)", -1, storeId,
                                   FormatServerConfiguration(configuration)));
}

}  // namespace

int VMRLegacyProfile::SetProfileName(const std::u16string& name)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRProfile.ProfileInfo' SET VALUE = ?1 WHERE KEY='Profile_Name';", -1,
                                   WideToUTF8(name)));
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    profileName = name;
    return OperationSuccess;
}

int VMRLegacyProfile::SetSchedule()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated || schedules.empty())
        return OperationFailed;
    const ScheduleSpec& first = schedules.front();
    sqlite3_exec(database, "DELETE FROM 'VMRProfile.ProfileSchedule'", nullptr, nullptr, nullptr);
    SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO 'VMRProfile.ProfileSchedule' VALUES(NULL, ?1, ?2)", -1,
                                   first.id, FormatScheduleSpec(first, false)));
    return OperationSuccess;
}

int VMRLegacyProfile::SetServerConfiguration(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto row = FindStoreByUID(storeUID);
    if (!row)
        return OperationFailed;
    auto configuration = FirstServerConfiguration(*row);
    if (!configuration || !IsIMAPSourceType(row->storeType))
        return OperationFailed;
    int64_t count = 0;
    SQLiteStepInt64(SQLitePrepare(database, "SELECT count(*) FROM 'VMRProfile.MSPConfiguration' WHERE STOREID=?1", -1,
                                  row->rowId),
                    count);
    if (count > 0)
        SQLiteStepToDone(SQLitePrepare(database,
                                       "UPDATE 'VMRProfile.MSPConfiguration' SET SERVERCONFIGURATION=?2 WHERE STOREID=?1",
                                       -1, row->rowId, FormatServerConfiguration(*configuration)));
    else
        InsertServerConfiguration(database, row->rowId, *configuration);
    return OperationSuccess;
}

int VMRLegacyProfile::SetSourceInfo()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    WriteLegacyProfileValue(database, kLegacySourceType, std::to_string(sourceType));
    WriteLegacyProfileValue(database, kLegacySourcePath, WideToUTF8(sourceInfo));
    return OperationSuccess;
}

int VMRLegacyProfile::AddStore(const std::shared_ptr<StoreInfo>& row)
{
    if (!row)
        return OperationFailed;
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    SQLiteLockedSavepoint locked(database, false);
    SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO 'VMRProfile.StoreInfo_1' VALUES(NULL, ?1, ?2, ?3, ?4, ?5);",
                                   -1, WideToUTF8(row->storeName), row->storeUID, row->storeType, row->storeRole,
                                   row->codePage));
    row->rowId = sqlite3_last_insert_rowid(database);
    AssignLocationsToStore(database, row->rowId, row->locations);
    if (auto configuration = FirstServerConfiguration(*row))
        InsertServerConfiguration(database, row->rowId, *configuration);
    return OperationSuccess;
}

int VMRLegacyProfile::DeleteStore(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto found = stores.find(storeUID);
    if (found == stores.end())
        return OperationFailed;
    const int64_t storeId = found->second->rowId;
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM 'VMRProfile.StoreInfo_1' WHERE ROWID=?1", -1, storeId));
    SQLiteStepToDone(SQLitePrepare(database,
                                   "DELETE FROM 'VMRProfile.DiskLocations' WHERE LOCATIONID IN (SELECT ROWID FROM "
                                   "'VMRProfile.StorageLocations' WHERE STOREID=?1)",
                                   -1, storeId));
    SQLiteStepToDone(SQLitePrepare(database,
                                   "DELETE FROM 'VMRProfile.FTPLocations' WHERE LOCATIONID IN (SELECT ROWID FROM "
                                   "'VMRProfile.StorageLocations' WHERE STOREID=?1)",
                                   -1, storeId));
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM 'VMRProfile.StorageLocations' WHERE STOREID=?1", -1,
                                   storeId));
    return OperationSuccess;
}

int VMRLegacyProfile::SetLastStatus()
{
    WriteLegacyProfileValue(database, kLegacyLastStatus, std::to_string(status.load()));
    return OperationSuccess;
}

int VMRLegacyProfile::GetLastStatus()
{
    if (status.load() == ProfileTerminated)
        return ProfileTerminated;
    std::string text;
    return ReadLegacyProfileValue(database, kLegacyLastStatus, text) ? static_cast<int>(ReadPlainDecimal(text)) : 0;
}

uint64_t VMRLegacyProfile::GetLastIndexedItemID()
{
    if (status.load() == ProfileTerminated)
        return 0;
    std::string text;
    if (!ReadLegacyProfileValue(database, kLegacyLastRebuildItemId, text))
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

int VMRLegacyProfile::SetLastIndexedItemID(uint64_t itemId)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    WriteLegacyProfileValue(database, kLegacyLastRebuildItemId, std::to_string(itemId));
    return OperationSuccess;
}

int VMRLegacyProfile::SetStoreLocations(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto found = stores.find(storeUID);
    if (found == stores.end())
        return OperationFailed;
    AssignLocationsToStore(database, found->second->rowId, found->second->locations);
    return OperationSuccess;
}

int VMRLegacyProfile::SetAssetCountDay()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (!assetCountDays.empty())
        UpdateOrInsertLegacyProfileValue(database, kLegacyCountPerDay, assetCountDays.back().ToText());
    return OperationSuccess;
}

int VMRLegacyProfile::SetFlags()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    WriteLegacyProfileValue(database, kLegacyFlags, std::to_string(flags));
    return OperationSuccess;
}

int VMRLegacyProfile::SetStoreFlags(const std::string&)
{
    return OperationFailed;
}

bool VMRLegacyProfile::GetFolderQueryStatus(const std::string& folderUID, int& queryStatus)
{
    queryStatus = 3;
    if (status.load() == ProfileTerminated)
        return false;
    int64_t value = 0;
    if (SQLiteStepInt64(SQLitePrepare(database, "SELECT STATUS FROM 'VMRProfile.FolderQueryStatusV1' where FOLDERUID=?1",
                                      -1, folderUID),
                        value) != SQLITE_ROW)
        return false;
    queryStatus = static_cast<int>(value);
    return true;
}

int VMRLegacyProfile::SetAutoBackupNewFolders(bool on)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    WriteLegacyProfileValue(database, kLegacyNewFolderMode, on ? "1" : "0");
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    autoBackupNewFolders = on;
    return OperationSuccess;
}

int VMRLegacyProfile::SetFolderQueryStatuses(const FolderQueryStatusList& statuses, bool replaceAll)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (replaceAll)
        sqlite3_exec(database, "DELETE FROM `VMRProfile.FolderQueryStatusV1`;", nullptr, nullptr, nullptr);
    auto remove = SQLitePrepare(database, "DELETE FROM `VMRProfile.FolderQueryStatusV1` WHERE FOLDERUID=?1;", -1);
    auto write = SQLitePrepare(database, "INSERT OR REPLACE INTO `VMRProfile.FolderQueryStatusV1` VALUES(?1, ?2);", -1);
    for (const auto& [folderUID, queryStatus] : statuses) {
        if (queryStatus == 3)
            continue;
        if (queryStatus == 2) {
            SQLiteDetail::Reset(remove);
            if (SQLiteBindValues(remove, 1, folderUID) == 0)
                SQLiteStepToDone(remove);
        } else {
            SQLiteDetail::Reset(write);
            if (SQLiteBindValues(write, 1, folderUID, queryStatus) == 0)
                SQLiteStepToDone(write);
        }
    }
    return OperationSuccess;
}

int VMRLegacyProfile::GetFoldersWithQueryStatus(int queryStatus, std::set<std::string>& folderUIDs)
{
    auto select = SQLitePrepare(database, "SELECT FOLDERUID FROM 'VMRProfile.FolderQueryStatusV1' WHERE STATUS=?1",
                                -1, queryStatus);
    if (!select)
        return OperationFailed;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        std::string folderUID;
        SQLiteColumnText(select, 0, folderUID);
        folderUIDs.insert(folderUID);
    }
    return step == SQLITE_DONE ? OperationSuccess : OperationFailed;
}

std::vector<std::pair<std::string, int>> VMRLegacyProfile::GetFolderQueryStatuses()
{
    std::vector<std::pair<std::string, int>> rows;
    if (status.load() == ProfileTerminated)
        return rows;
    auto select = SQLitePrepare(database, "SELECT STATUS, FOLDERUID FROM 'VMRProfile.FolderQueryStatusV1'", -1);
    while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
        int64_t value = 0;
        std::string folderUID;
        SQLiteColumnInt64(select, 0, value);
        SQLiteColumnText(select, 1, folderUID);
        rows.emplace_back(folderUID, static_cast<int>(value));
    }
    return rows;
}

ProfileSyncStatus VMRLegacyProfile::GetSyncHistory()
{
    ProfileSyncStatus history;
    history.status = 2;
    history.time = 0;
    history.kind = profileType;
    if (status.load() == ProfileTerminated)
        return history;
    std::string text;
    if (ReadLegacyProfileValue(database, kLegacySyncHistory, text))
        history.FromText(text, profileType);
    return history;
}

int VMRLegacyProfile::AddSyncHistory(const ProfileSyncStatus& outcome)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    ProfileSyncStatus record = outcome;
    record.kind = profileType;
    UpdateOrInsertLegacyProfileValue(database, kLegacySyncHistory, record.ToText());
    return OperationSuccess;
}

int VMRLegacyProfile::CreateProgressPresenter(std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter,
                                              int kind, const std::u16string& icon, int,
                                              std::function<bool()> cancelled)
{
    presenter = MakeDashboardProgressPresenter(std::string(), kind != 0, icon, 100, std::move(cancelled));
    return presenter ? OperationSuccess : OperationFailed;
}

int VMRLegacyProfile::RemoveProfileData()
{
    // The data folder is the database file's folder: removed as one plain folder inside its own
    // parent, never following a link, so a path that names a folder above it deletes nothing.
    const size_t slash = dataDirectory.find_last_of(u"/\\");
    if (slash == std::u16string::npos)
        return OperationFailed;
    const int removed = RemoveProfileDataFolder(dataDirectory.substr(0, slash), dataDirectory.substr(slash + 1));
    return removed == 3 ? OperationFailed : OperationSuccess;
}

}  // namespace VMRAppCommon
