// Construction, the row readers, loading, and the settings that are one column each.
#include "profiles/team/VMRTeamProfile.h"

#include <sqlite3.h>

#include <cstring>
#include <exception>

#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDataRemoval.h"
#include "profiles/team/ProfileSpaces.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

namespace {

// A column that must be a whole number and is not: the reading of the row stops.
struct TeamRowReadError {};

bool IsColumn(const char* name, const char* wanted)
{
    return name != nullptr && strcasecmp(name, wanted) == 0;
}

int64_t WholeNumber(const char* text)
{
    int64_t value = 0;
    if (!ReadWholeInt64(text, value))
        throw TeamRowReadError();
    return value;
}

uint64_t StoredFlagsColumn(const char* text)
{
    uint64_t flags = 0;
    if (!ReadStoredFlags(text, flags))
        throw TeamRowReadError();
    return flags;
}

}  // namespace

VMRTeamProfile::VMRTeamProfile(sqlite3* db, uint64_t rowId, std::u16string managerFolder, bool cloudSync)
    : VMRProfileBase(u"", "", managerFolder, ProfileKindBackup), rowId(static_cast<int64_t>(rowId)),
      cloudSyncEnabled(cloudSync), managerFolder(std::move(managerFolder))
{
    database = db;
    auto statement =
        SQLitePrepare(database, "SELECT * FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=?1", -1, this->rowId);
    if (!ReadRows(statement.get(), &VMRTeamProfile::ProfileInfoReadingCallback))
        readError.store(true);
    DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(), dataDirectory);
    logFilePath = folder.Combine(std::u16string_view(u"orvane.profile.log")).path;
}

VMRTeamProfile::~VMRTeamProfile()
{
    DV_LOG(LogDiagnostic, "%s DEBUG: profile destroyed (%s)\n", WideToUTF8(profileName).c_str());
    if (flags & ProfileMarkedForDeletion)
        RemoveProfileData();
    cloudSyncRetryInvoker.reset();
    locationMap.clear();
}

bool VMRTeamProfile::ReadRows(void* handle, int (*reader)(void*, int, char**, char**))
{
    auto* statement = static_cast<sqlite3_stmt*>(handle);
    if (statement == nullptr)
        return false;
    const int columns = sqlite3_column_count(statement);
    std::vector<char*> values(columns);
    std::vector<char*> names(columns);
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            values[i] = reinterpret_cast<char*>(const_cast<unsigned char*>(sqlite3_column_text(statement, i)));
            names[i] = const_cast<char*>(sqlite3_column_name(statement, i));
        }
        if (reader(this, columns, values.data(), names.data()) != 0) {
            // The statement is finished here, so the shared connection stays usable.
            sqlite3_reset(statement);
            return false;
        }
    }
    sqlite3_reset(statement);
    return result == SQLITE_DONE;
}

int VMRTeamProfile::ProfileInfoReadingCallback(void* context, int columns, char** values, char** names)
{
    auto* profile = static_cast<VMRTeamProfile*>(context);
    if (profile == nullptr || profile->initialized || columns <= 0)
        return 0;
    try {
        for (int i = 0; i < columns; ++i) {
            const char* value = values[i];
            const char* name = names[i];
            if (value == nullptr)
                continue;
            if (IsColumn(name, "AGENTUID"))
                profile->agentUID = value;
            else if (IsColumn(name, "PROFILENAME"))
                profile->profileName = UTF8ToWide(value);
            else if (IsColumn(name, "PROFILEUID"))
                profile->profileUID = value;
            else if (IsColumn(name, "PROFILETYPE"))
                profile->profileType = static_cast<int32_t>(ReadPlainDecimal(value));
            else if (IsColumn(name, "SOURCEINFO"))
                profile->sourceInfo = UTF8ToWide(value);
            else if (IsColumn(name, "SOURCETYPE"))
                profile->sourceType = static_cast<int32_t>(ReadPlainDecimal(value));
            else if (IsColumn(name, "SCHEDULEINFO"))
                profile->schedules = ParseScheduleInfo(value);
            else if (IsColumn(name, "AUTOBACKUPNEWFOLDERS"))
                profile->autoBackupNewFolders = ReadPlainDecimal(value) != 0;
            else if (IsColumn(name, "FLAGS"))
                profile->flags = StoredFlagsColumn(value);
            else if (IsColumn(name, "PROFILEDATADIRNAME")) {
                profile->dataDirName = UTF8ToWide(value);
                profile->dataDirectory = JoinProfileDataFolder(profile->managerFolder, profile->dataDirName);
            }
        }
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: ProfileInfoReadingCallback - The profile row could not be read\n");
        profile->readError.store(true);
        return 1;
    }
    return 0;
}

int VMRTeamProfile::SpaceLocationsReadingCallback(void* context, int columns, char** values, char** names)
{
    auto* profile = static_cast<VMRTeamProfile*>(context);
    if (profile == nullptr)
        return 0;
    try {
        int64_t locationRowId = 0;
        SpaceLocationFields fields;
        std::string path;
        for (int i = 0; i < columns; ++i) {
            const char* value = values[i];
            const char* name = names[i];
            if (value == nullptr)
                continue;
            if (IsColumn(name, "ROWID"))
                locationRowId = ReadPlainDecimal(value);
            else if (IsColumn(name, "LOCATIONUID"))
                fields.locationUID = value;
            else if (IsColumn(name, "SPACEUID"))
                fields.spaceUID = value;
            else if (IsColumn(name, "PATH"))
                path = value;
            else if (IsColumn(name, "MAXSIZE"))
                fields.maxSize = static_cast<uint64_t>(ReadPlainDecimal(value));
            else if (IsColumn(name, "STATUS"))
                fields.status = static_cast<int>(WholeNumber(value));
            else if (IsColumn(name, "REPLICATIONMODEOVERRIDE"))
                fields.replicationModeOverride = static_cast<int>(WholeNumber(value));
            else if (IsColumn(name, "FLAGS"))
                fields.flags = StoredFlagsColumn(value);
        }
        fields.relativePath = UTF8ToWide(path);
        fields.priority = 0;
        auto spaces = GetProfileSpaces();
        auto location = spaces ? spaces->MakeSpaceLocation(fields) : nullptr;
        if (location)
            profile->locationMap[locationRowId] = location;
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: SpaceLocationsReadingCallback - A storage location row could not be read\n");
        profile->readError.store(true);
        return 1;
    }
    return 0;
}

int VMRTeamProfile::StoreInfoReadingCallback(void* context, int columns, char** values, char** names)
{
    auto* profile = static_cast<VMRTeamProfile*>(context);
    if (profile == nullptr)
        return 0;
    try {
        auto row = std::make_shared<StoreInfo>();
        for (int i = 0; i < columns; ++i) {
            const char* value = values[i];
            const char* name = names[i];
            if (value == nullptr)
                continue;
            if (IsColumn(name, "ROWID")) {
                int64_t id = 0;
                if (ReadWholeInt64(value, id))
                    row->rowId = id;
                else
                    DV_LOG(LogError, "%s ERROR: BadCast: On storeid in StoreInfoReadingCallback\n");
            } else if (IsColumn(name, "STORENAME")) {
                row->storeName = UTF8ToWide(value);
            } else if (IsColumn(name, "STOREUID")) {
                row->storeUID = value;
            } else if (IsColumn(name, "STORETYPE")) {
                row->storeType = static_cast<int32_t>(ReadPlainDecimal(value));
            } else if (IsColumn(name, "STOREROLE")) {
                row->storeRole = static_cast<int32_t>(ReadPlainDecimal(value));
            } else if (IsColumn(name, "CODEPAGE")) {
                row->codePage = static_cast<int32_t>(ReadPlainDecimal(value));
            } else if (IsColumn(name, "SPACELOCATIONS")) {
                std::vector<int64_t> ids;
                if (!ParseSpaceLocations(
                        value, [profile](int64_t id) { return profile->locationMap.count(id) != 0; }, ids))
                    throw TeamRowReadError();
                for (int64_t id : ids)
                    row->locations.push_back(profile->locationMap[id]);
            } else if (IsColumn(name, "MSPCONFIGURATION")) {
                if (auto configuration = ParseServerConfiguration(value))
                    row->locations.push_back(configuration);
            } else if (IsColumn(name, "FLAGS")) {
                row->flags = StoredFlagsColumn(value);
            }
        }
        profile->stores[row->storeUID] = row;
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: StoreInfoReadingCallback - A store row could not be read\n");
        profile->readError.store(true);
        return 1;
    }
    return 0;
}

int VMRTeamProfile::LoadProfile()
{
    if (database == nullptr)
        return OperationFailed;
    if (readError.load())
        return OperationFailed;
    auto locations = SQLitePrepare(database,
                                   "SELECT * FROM 'VMRTeamProfileManager.SpaceLocations' WHERE AGENTUID=?1 AND "
                                   "PROFILEUID=?2",
                                   -1, agentUID, profileUID);
    if (!ReadRows(locations.get(), &VMRTeamProfile::SpaceLocationsReadingCallback))
        return OperationFailed;
    locations.reset();
    auto storeRows = SQLitePrepare(
        database, "SELECT * FROM 'VMRTeamProfileManager.StoreInfo' WHERE AGENTUID=?1 AND PROFILEUID=?2", -1, agentUID,
        profileUID);
    if (!ReadRows(storeRows.get(), &VMRTeamProfile::StoreInfoReadingCallback))
        return OperationFailed;
    storeRows.reset();
    if (schedules.empty())
        schedules.push_back(DraveneMIMEEngineCommon::ScheduleSpec());
    LoadAssetCounts();
    return OperationSuccess;
}

int VMRTeamProfile::LoadAssetCounts()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto statement = SQLitePrepare(database, "SELECT ASSETCOUNTDAY FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE "
                                   "ROWID=?1", -1, rowId);
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        std::string text;
        SQLiteColumnText(statement, 0, text);
        uint64_t total = totalAssetCount.load();
        std::vector<AssetCountDay> days = assetCountDays;
        if (!text.empty() && ParseAssetCounts(text, total, days)) {
            totalAssetCount.store(total);
            assetCountDays = std::move(days);
        }
    }
    return OperationSuccess;
}

std::string VMRTeamProfile::GetAgentUID()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    return agentUID;
}

// --- one column each ---

int VMRTeamProfile::SetProfileName(const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET PROFILENAME=?1 WHERE ROWID=?2", -1,
                                   WideToUTF8(name), rowId));
    profileName = name;
    return OperationSuccess;
}

int VMRTeamProfile::SetSchedule()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (database == nullptr || schedules.empty())
        return OperationSuccess;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET SCHEDULEINFO=?1 WHERE "
                                   "AGENTUID=?2 AND PROFILEUID=?3",
                                   -1, FormatScheduleInfo(schedules), agentUID, profileUID));
    return OperationSuccess;
}

int VMRTeamProfile::SetSourceInfo()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET SOURCEINFO=?1, SOURCETYPE=?2 "
                                   "WHERE AGENTUID=?3 AND PROFILEUID=?4",
                                   -1, WideToUTF8(sourceInfo), sourceType, agentUID, profileUID));
    return OperationSuccess;
}

int VMRTeamProfile::SetLastStatus()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET LASTSTATUS=?1 WHERE ROWID=?2", -1,
                                   status.load(), rowId));
    return OperationSuccess;
}

int VMRTeamProfile::GetLastStatus()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return ProfileTerminated;
    int64_t value = 0;
    if (SQLiteStepInt64(SQLitePrepare(database,
                                      "SELECT LASTSTATUS FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=?1",
                                      -1, rowId),
                        value) != SQLITE_ROW)
        return 0;
    return static_cast<int>(value);
}

uint64_t VMRTeamProfile::GetLastIndexedItemID()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return 0;
    int64_t value = 0;
    if (SQLiteStepInt64(SQLitePrepare(database,
                                      "SELECT LASTINDEXEDITEMID FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE "
                                      "ROWID=?1",
                                      -1, rowId),
                        value) != SQLITE_ROW)
        return 0;
    return static_cast<uint64_t>(value);
}

int VMRTeamProfile::SetLastIndexedItemID(uint64_t itemId)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET LASTINDEXEDITEMID=?1 WHERE "
                                   "ROWID=?2",
                                   -1, static_cast<int64_t>(itemId), rowId));
    return OperationSuccess;
}

int VMRTeamProfile::SetAssetCountDay()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    const std::vector<AssetCountDay> days = assetCountDays;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET ASSETCOUNTDAY=?1 WHERE ROWID=?2",
                                   -1, FormatAssetCounts(totalAssetCount.load(), days), rowId));
    return OperationSuccess;
}

int VMRTeamProfile::SetFlags()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET FLAGS=?1 WHERE ROWID=?2", -1,
                                   static_cast<int64_t>(StoredFlags(flags)), rowId));
    return OperationSuccess;
}

bool VMRTeamProfile::GetFolderQueryStatus(const std::string& folderUID, int& queryStatus)
{
    queryStatus = 3;
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return false;
    int64_t value = 0;
    if (SQLiteStepInt64(SQLitePrepare(database,
                                      "SELECT STATUS FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE "
                                      "AGENTUID=?1 AND PROFILEUID=?2 AND FOLDERUID=?3",
                                      -1, agentUID, profileUID, folderUID),
                        value) != SQLITE_ROW)
        return false;
    queryStatus = static_cast<int>(value);
    return true;
}

int VMRTeamProfile::SetAutoBackupNewFolders(bool on)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    autoBackupNewFolders = on;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET AUTOBACKUPNEWFOLDERS=?1 WHERE "
                                   "ROWID=?2",
                                   -1, on ? 1 : 0, rowId));
    return OperationSuccess;
}

int VMRTeamProfile::GetFoldersWithQueryStatus(int queryStatus, std::set<std::string>& folderUIDs)
{
    auto statement = SQLitePrepare(database,
                                   "SELECT FOLDERUID FROM 'VMRTeamProfileManager.FolderQueryStatusV1' WHERE "
                                   "AGENTUID=?1 AND PROFILEUID=?2 AND STATUS=?3",
                                   -1, agentUID, profileUID, queryStatus);
    if (!statement)
        return OperationFailed;
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::string uid;
        SQLiteColumnText(statement, 0, uid);
        folderUIDs.insert(uid);
    }
    return result == SQLITE_DONE ? OperationSuccess : OperationFailed;
}

ProfileSyncStatus VMRTeamProfile::GetSyncHistory()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    ProfileSyncStatus history;
    history.kind = profileType;
    if (status.load() == ProfileTerminated)
        return history;
    auto statement = SQLitePrepare(database,
                                   "SELECT SYNCHISTORY FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE ROWID=?1", -1,
                                   rowId);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW ||
        sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return history;
    std::string text;
    SQLiteColumnText(statement, 0, text);
    history.FromText(text, profileType);
    return history;
}

int VMRTeamProfile::AddSyncHistory(const ProfileSyncStatus& outcome)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET SYNCHISTORY=?1 WHERE ROWID=?2",
                                   -1, outcome.ToText(), rowId));
    return OperationSuccess;
}

}  // namespace VMRAppCommon
