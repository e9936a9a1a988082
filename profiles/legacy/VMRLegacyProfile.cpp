// Construction, loading with the schema check and the table migrations, and closing of a legacy
// profile's database.
#include "profiles/legacy/VMRLegacyProfile.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "core/types/OperationResultCode.h"
#include "platform/HostPath.h"
#include "profiles/legacy/LegacyProfileTables.h"
#include "profiles/team/ProfileColumnTexts.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using DraveneMIMEEngineCommon::TimerNow;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

namespace {

std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

bool FileExists(const std::u16string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(DVPlatform::ToHostPath(path)), error);
}

sqlite3* OpenLegacyDatabase(const std::u16string& path)
{
    sqlite3* db = nullptr;
    SQLiteOpenDatabase(path.empty() ? std::string(":memory:") : DVPlatform::ToHostPath(path), 0, &db);
    return db;
}

// The stored flag word: a signed decimal as written by most versions, or the unsigned decimal
// that a word with its top bit set is written as.
uint64_t ParseLegacyFlags(const std::string& text)
{
    int64_t signedValue = 0;
    if (ReadWholeInt64(text, signedValue))
        return static_cast<uint64_t>(signedValue);
    uint64_t value = 0;
    auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || next != text.data() + text.size() || text.empty())
        throw std::invalid_argument("Profile_Flags");
    return value;
}

// Copies an older table into its successor and drops it, in one savepoint: the old table goes
// only once every row is in the new one.
void MoveOldTable(sqlite3* db, const char* copy, const char* drop)
{
    SQLiteSavepoint savepoint(db, "orvane.profile.tablemove", false);
    if (!savepoint.IsOpen())
        return;
    if (sqlite3_exec(db, copy, nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    if (SQLiteExecRetryBusy(db, drop) != SQLITE_OK)
        return;
    savepoint.Release();
}

}  // namespace

VMRLegacyProfile::VMRLegacyProfile(std::u16string profileName, std::string profileUID, std::u16string databasePath,
                                   int32_t profileKind)
    : VMRProfileBase(std::move(profileName), std::move(profileUID), FolderOf(databasePath), profileKind),
      databasePath(std::move(databasePath))
{
    if (!FileExists(this->databasePath))
        return;
    sqlite3* db = OpenLegacyDatabase(this->databasePath);
    std::string text;
    const bool found = db != nullptr && LegacyTableExists(db, "VMRProfile.ProfileInfo") &&
                       ReadLegacyProfileValue(db, kLegacyFlags, text);
    if (db != nullptr)
        sqlite3_close(db);
    if (found && !text.empty())
        flags = ParseLegacyFlags(text);
}

VMRLegacyProfile::~VMRLegacyProfile()
{
    CloseDatabase();
}

int VMRLegacyProfile::OpenDatabase()
{
    CloseDatabase();
    database = OpenLegacyDatabase(databasePath);
    return database != nullptr ? OperationSuccess : OperationFailed;
}

void VMRLegacyProfile::CloseDatabase()
{
    if (database != nullptr) {
        sqlite3_close(database);
        database = nullptr;
    }
}

int VMRLegacyProfile::Terminate()
{
    VMRProfileBase::Terminate();
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    CloseDatabase();
    return OperationSuccess;
}

void VMRLegacyProfile::WriteLogLine(const std::string& line)
{
    if (logger)
        logger->Log(UTF8ToWide(line), false, true);
}

void VMRLegacyProfile::CreateProfileInfo()
{
    sqlite3_exec(database, kLegacyCreateProfileInfo, nullptr, nullptr, nullptr);
    AssetCountDay today;
    today.day = static_cast<uint64_t>(Utilities::StartOfDay(TimerNow(), nullptr));
    ProfileSyncStatus none;
    none.status = 0;
    none.time = 0;
    const std::pair<const char*, std::string> rows[] = {
        {kLegacyProfileName, WideToUTF8(profileName)},
        {kLegacyCountPerDay, today.ToText()},
        {kLegacySyncHistory, none.ToText()},
        {kLegacyProfileType, std::to_string(profileType)},
        {kLegacyProfileUID, profileUID},
    };
    for (const auto& [key, value] : rows)
        SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO 'VMRProfile.ProfileInfo' VALUES(NULL, ?1, ?2)", -1,
                                       std::string(key), value));
}

void VMRLegacyProfile::MigrateOldTables(int32_t version)
{
    sqlite3_exec(database, kLegacyCreateStoreInfo, nullptr, nullptr, nullptr);
    if (LegacyTableExists(database, "VMRProfile.StoreInfo"))
        MoveOldTable(database,
                     "INSERT OR IGNORE INTO 'VMRProfile.StoreInfo_1' (ROWID, STORENAME, STOREUID, STORETYPE, "
                     "STOREROLE, DEFAULTWINCODEPAGE) SELECT ROWID, STORENAME, STOREUID, STORETYPE, STOREROLE, 0 FROM "
                     "'VMRProfile.StoreInfo'",
                     "DROP TABLE 'VMRProfile.StoreInfo'");
    if (version < kLegacyStoreRolesVersion) {
        WriteLogLine("Updating store roles: ");
        const int result =
            sqlite3_exec(database, "UPDATE `VMRProfile.StoreInfo_1` SET `STOREROLE`=1 WHERE `STOREROLE`=3;", nullptr,
                         nullptr, nullptr);
        WriteLogLine(std::to_string(result));
        std::string roles;
        auto select = SQLitePrepare(database, "SELECT STOREROLE FROM 'VMRProfile.StoreInfo_1'", -1);
        while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
            std::string role;
            SQLiteColumnText(select, 0, role);
            roles += role + ";";
        }
        WriteLogLine(roles);
    }
    for (const char* create : kLegacyCreateLocationTables)
        sqlite3_exec(database, create, nullptr, nullptr, nullptr);
    if (LegacyTableExists(database, "VMRProfile.FolderQueryStatus"))
        MoveOldTable(database,
                     "INSERT OR IGNORE INTO 'VMRProfile.FolderQueryStatusV1' (FOLDERUID, STATUS) SELECT FOLDERUID, "
                     "STATUS FROM 'VMRProfile.FolderQueryStatus'",
                     "DROP TABLE 'VMRProfile.FolderQueryStatus'");
}

void VMRLegacyProfile::ReadSettings()
{
    std::string text;
    if (ReadLegacyProfileValue(database, kLegacySourceType, text))
        sourceType = CurrentLegacyType(static_cast<int32_t>(ReadPlainDecimal(text)));
    else
        sourceType = 0;
    sourceInfo = ReadLegacyProfileValue(database, kLegacySourcePath, text) ? UTF8ToWide(text) : std::u16string();
}

void VMRLegacyProfile::ReadStoresAndLocations()
{
    LegacyProfileRows rows;
    rows.stores = &stores;
    rows.schedules = &schedules;
    sqlite3_exec(database, "select * from 'VMRProfile.StoreInfo_1'", &LegacyStoreInfoReadingCallback, &rows,
                 nullptr);
    sqlite3_exec(database, kLegacyDiskLocationsJoin, &LegacyDiskLocationReadingCallback, &rows, nullptr);
    sqlite3_exec(database, kLegacyFTPLocationsJoin, &LegacyFTPLocationReadingCallback, &rows, nullptr);
    sqlite3_exec(database, kLegacyCloudLocationsJoin, &LegacyCloudLocationReadingCallback, &rows, nullptr);
    for (auto& [uid, store] : stores)
        std::stable_sort(store->locations.begin(), store->locations.end(),
                         [](const LocationPtr& a, const LocationPtr& b) {
                             return a && b && a->GetPriority() < b->GetPriority();
                         });
    schedules.clear();
    sqlite3_exec(database, "select * from 'VMRProfile.ProfileSchedule'", &LegacyProfileScheduleReadingCallback,
                 &rows, nullptr);
    if (schedules.empty())
        schedules.push_back(DraveneMIMEEngineCommon::ScheduleSpec());
    sqlite3_exec(database, "select * from 'VMRProfile.MSPConfiguration';", &LegacyMSPConfigurationReadingCallback,
                 &rows, nullptr);
}

int VMRLegacyProfile::LoadProfile()
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    const bool created = !FileExists(databasePath);
    if (OpenDatabase() != OperationSuccess)
        return OperationFailed;
    {
        // The tables made or brought up to date here, the preference table included, go in one
        // commit: one wait for the disk instead of one per statement. A failed commit leaves the
        // file as it was, and the next load does the same work again.
        SQLiteSavepoint schema(database, "orvane.profile.load", false);
        if (created)
            WriteDBSchemaVersion(database);
        const int32_t version = ReadDBSchemaVersion(database);
        if (version > kDBSchemaVersion) {
            ReportError("com.orvane.errors.versionmismatch",
                        u"Cannot load profile, it was created with the newer version than current");
            return OperationFailed;
        }
        if (LegacyTableExists(database, "VMRProfile.ProfileInfo"))
            ReadSettings();
        else
            CreateProfileInfo();
        MigrateOldTables(version);
        // Initialize binds the preference table once the load has succeeded; made here, it goes in
        // this commit and the binding writes nothing.
        AppPreferences::CreateTable(database, PreferencesSuffix());
        if (schema.IsOpen() && schema.Release() != SQLITE_OK)
            DV_LOG(LogError, "%s ERROR: Unable to save the tables of legacy profile %s\n", profileUID.c_str());
    }
    std::string text;
    if (ReadLegacyProfileValue(database, kLegacyNewFolderMode, text))
        autoBackupNewFolders = ReadPlainDecimal(text) != 0;
    SetSenderStatus(ProfileLoaded);
    ReadStoresAndLocations();
    if (ReadLegacyProfileValue(database, kLegacyCountPerDay, text)) {
        AssetCountDay record;
        if (record.FromText(text) == 2 &&
            record.day == static_cast<uint64_t>(Utilities::StartOfDay(TimerNow(), nullptr)))
            assetCountDays.push_back(record);
    }
    return OperationSuccess;
}

}  // namespace VMRAppCommon
