// Loading, stopping, creating and renaming the profiles of the legacy manager database, and the
// USB registrations it holds.
#include "profiles/legacy/VMRLegacyProfileManager.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/sqlite/SQLiteExec.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/OperationResultCode.h"
#include "platform/HostPath.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDataRemoval.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;
namespace fs = std::filesystem;

namespace LegacyManagerDetail {

// Before this version the USB registrations lay in a table without the auto-start column's
// meaning, and DBAttributes carried schema keys of its own.
constexpr int32_t kLegacyManagerUSBTableVersion = 160711;

const char* const kLegacyManagerTables[] = {
    "CREATE TABLE IF NOT EXISTS 'DBAttributes' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, 'KEY' TEXT, "
    "'VALUE' TEXT)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfileManager.ProfileInfo' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "'PROFILENAME' TEXT, 'PROFILETYPE' INTEGER, 'PROFILEUID' TEXT, 'PROFILEURL' TEXT)",
    "CREATE TABLE IF NOT EXISTS 'USBSnapshotProfileInfo_1' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "'CONFIGURATIONUID' TEXT, 'PROFILEUID' TEXT, 'USBLABEL' TEXT, 'AUTOSTARTCOPY' INTEGER, "
    "UNIQUE(`CONFIGURATIONUID`, `PROFILEUID`))",
};

std::u16string FolderOfDatabase(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

bool HostFileExists(const std::u16string& path)
{
    std::error_code error;
    return fs::is_regular_file(fs::path(DVPlatform::ToHostPath(path)), error);
}

std::string TrimBlanks(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace LegacyManagerDetail


VMRLegacyProfileManager::VMRLegacyProfileManager(std::u16string databasePath) : databasePath(std::move(databasePath))
{
}

VMRLegacyProfileManager::~VMRLegacyProfileManager()
{
    if (database != nullptr)
        sqlite3_close(database);
}

std::u16string VMRLegacyProfileManager::GetDataDirectory()
{
    return LegacyManagerDetail::FolderOfDatabase(databasePath);
}

std::u16string VMRLegacyProfileManager::DataFolderNameOfURL(const std::u16string& profileURL)
{
    const std::u16string suffix = std::u16string(u"\\") + kLegacyProfileFile;
    if (profileURL.size() <= suffix.size() ||
        profileURL.compare(profileURL.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    std::u16string folder = profileURL.substr(0, profileURL.size() - suffix.size());
    return IsPlainFolderName(folder) ? folder : std::u16string();
}

void VMRLegacyProfileManager::UpgradeOldTables()
{
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM 'DBAttributes' WHERE KEY=?1", -1,
                                   std::string("DB_SCHEMA_MAJOR")));
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM 'DBAttributes' WHERE KEY=?1", -1,
                                   std::string("DB_SCHEMA_MINOR")));
    int64_t count = 0;
    SQLiteStepInt64(SQLitePrepare(database, "select count(*) from sqlite_master where type='table' and name=?1", -1,
                                  std::string("USBSnapshotProfileInfo")),
                    count);
    if (count <= 0)
        return;
    // The old table goes only once all of its rows are in the new one.
    SQLiteSavepoint savepoint(database, "orvane.profilemanager.usbtable", false);
    if (!savepoint.IsOpen())
        return;
    if (sqlite3_exec(database,
                     "INSERT OR IGNORE INTO USBSnapshotProfileInfo_1(ROWID, CONFIGURATIONUID, PROFILEUID, USBLABEL, "
                     "AUTOSTARTCOPY) SELECT ROWID, CONFIGURATIONUID, PROFILEUID, USBLABEL, 0 FROM "
                     "USBSnapshotProfileInfo",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    if (SQLiteExecRetryBusy(database, "DROP TABLE USBSnapshotProfileInfo") != SQLITE_OK)
        return;
    savepoint.Release();
}

int VMRLegacyProfileManager::ReadProfileList(std::vector<ListRow>& rows)
{
    auto statement = SQLitePrepare(database, "select * from  'VMRProfileManager.ProfileInfo'", -1);
    if (!statement)
        return OperationFailed;
    int stepped;
    while ((stepped = sqlite3_step(statement.get())) == SQLITE_ROW) {
        ListRow row;
        for (int column = 0; column < sqlite3_column_count(statement.get()); ++column) {
            const char* name = sqlite3_column_name(statement.get(), column);
            const std::string column_name = name ? name : "";
            if (sqlite3_column_type(statement.get(), column) == SQLITE_NULL)
                continue;
            const std::string value = LegacyManagerDetail::ColumnText(statement.get(), column);
            if (column_name == "PROFILENAME") {
                row.name = UTF8ToWide(value);
            } else if (column_name == "PROFILEUID") {
                row.uid = value;
            } else if (column_name == "PROFILEURL") {
                row.url = UTF8ToWide(value);
            } else if (column_name == "PROFILETYPE") {
                int64_t type = 0;
                if (ReadWholeInt64(value, type) && type >= INT32_MIN && type <= INT32_MAX)
                    row.type = static_cast<int>(type);
                else
                    row.valid = false;
            }
        }
        rows.push_back(std::move(row));
    }
    return stepped == SQLITE_DONE ? OperationSuccess : OperationFailed;
}

void VMRLegacyProfileManager::LoadListedProfile(const ListRow& row)
{
    const std::string uid = row.uid;
    const std::string url = WideToUTF8(row.url);
    if (!row.valid) {
        DV_LOG(LogError, "%s ERROR: Legacy profile %s has a profile type that is not a number; it is not loaded\n",
               uid.c_str());
        unloaded.push_back(uid);
        return;
    }
    const std::u16string folderName = DataFolderNameOfURL(row.url);
    if (folderName.empty()) {
        DV_LOG(LogError,
               "%s ERROR: Legacy profile %s lies at \"%s\", which is not a folder of its own; it is not loaded\n",
               uid.c_str(), url.c_str());
        unloaded.push_back(uid);
        return;
    }
    const std::u16string path = JoinProfileDataFolder(JoinProfileDataFolder(GetDataDirectory(), folderName),
                                                      kLegacyProfileFile);
    if (!LegacyManagerDetail::HostFileExists(path)) {
        DV_LOG(LogError, "%s ERROR: Legacy profile %s has no database at \"%s\"; it is not loaded\n", uid.c_str(),
               url.c_str());
        unloaded.push_back(uid);
        return;
    }
    std::shared_ptr<VMRLegacyProfile> profile;
    try {
        profile = std::make_shared<VMRLegacyProfile>(row.name, row.uid, path, row.type);
    } catch (const std::exception& error) {
        DV_LOG(LogError, "%s ERROR: Legacy profile %s cannot be read (%s); it is not loaded\n", uid.c_str(),
               error.what());
        unloaded.push_back(uid);
        return;
    }
    if (profile->GetFlags() & ProfileMarkedForDeletion) {
        profile->RemoveProfileData();
        SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM 'USBSnapshotProfileInfo_1' WHERE PROFILEUID=?1;", -1,
                                       row.uid));
        // Its row would otherwise name a missing database at every later start.
        if (!LegacyManagerDetail::HostFileExists(path))
            SQLiteStepToDone(SQLitePrepare(database,
                                           "DELETE FROM 'VMRProfileManager.ProfileInfo' WHERE PROFILEUID=?1;", -1,
                                           row.uid));
        return;
    }
    if (profile->Initialize() != OperationSuccess) {
        DV_LOG(LogError, "%s ERROR: Legacy profile %s failed to load; it is not loaded\n", uid.c_str());
        unloaded.push_back(uid);
        return;
    }
    profiles[profile->GetProfileUID()] = profile;
}

void VMRLegacyProfileManager::WriteTables(bool existed)
{
    // Everything written here goes in one commit: one wait for the disk instead of one per
    // statement. A failed commit leaves the file as it was, and the next start does it again.
    SQLiteSavepoint schema(database, "orvane.profilemanager.load", false);
    for (const char* create : LegacyManagerDetail::kLegacyManagerTables)
        sqlite3_exec(database, create, nullptr, nullptr, nullptr);

    managerUID.clear();
    auto select = SQLitePrepare(database, "SELECT VALUE from  'DBAttributes' WHERE KEY=?1", -1,
                                std::string("PROFILE_MANAGER_UID"));
    while (select && sqlite3_step(select.get()) == SQLITE_ROW)
        if (sqlite3_column_type(select.get(), 0) != SQLITE_NULL)
            managerUID += LegacyManagerDetail::ColumnText(select.get(), 0);
    select.reset();
    if (managerUID.empty()) {
        managerUID = Utilities::GetUUID();
        SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO 'DBAttributes' VALUES(NULL, ?1, ?2)", -1,
                                       std::string("PROFILE_MANAGER_UID"), managerUID));
    }
    managerUID = LegacyManagerDetail::TrimBlanks(managerUID);

    if (existed && ReadDBSchemaVersion(database) < LegacyManagerDetail::kLegacyManagerUSBTableVersion)
        UpgradeOldTables();
    WriteDBSchemaVersion(database);
    if (schema.IsOpen() && schema.Release() != SQLITE_OK)
        DV_LOG(LogError, "%s ERROR: Unable to save the tables of the legacy profile manager\n");
}

int VMRLegacyProfileManager::Initialize()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (loaded)
        return OperationSuccess;
    std::error_code error;
    const fs::path hostFolder(DVPlatform::ToHostPath(GetDataDirectory()));
    if (!fs::is_directory(hostFolder, error))
        fs::create_directories(hostFolder, error);
    const bool existed = LegacyManagerDetail::HostFileExists(databasePath);
    if (database == nullptr && SQLiteOpenDatabase(DVPlatform::ToHostPath(databasePath), 0, &database) != SQLITE_OK)
        return OperationFailed;
    WriteTables(existed);

    std::vector<ListRow> rows;
    const int listed = ReadProfileList(rows);
    unloaded.clear();
    for (const ListRow& row : rows)
        LoadListedProfile(row);
    if (listed != OperationSuccess)
        return OperationFailed;
    loaded = true;
    return OperationSuccess;
}

int VMRLegacyProfileManager::Terminate()
{
    TerminateProfiles();
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (database != nullptr) {
        sqlite3_close(database);
        database = nullptr;
    }
    return OperationSuccess;
}

int VMRLegacyProfileManager::SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup,
                                          std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                          std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                          std::shared_ptr<DraveneCommon::ILogger> logger, bool,
                                          ProfilePtr& out)
{
    if (!setup)
        return OperationFailed;
    std::shared_ptr<VMRLegacyProfile> profile;
    std::u16string profileURL;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (GetProfileByName(setup->profileName) || setup->profileType == ProfileKindBackup)
            return OperationFailed;
        std::u16string folderName = setup->dataFolder;
        const size_t slash = folderName.find_last_of(u"/\\");
        if (slash != std::u16string::npos)
            folderName = folderName.substr(slash + 1);
        // The whole folder name: without its extension the row would name a file that is not
        // there, and the profile would be gone at the next start.
        if (!IsPlainFolderName(folderName))
            return OperationFailed;
        profileURL = folderName + u"\\" + kLegacyProfileFile;
        profile = std::make_shared<VMRLegacyProfile>(setup->profileName, setup->profileUID,
                                                     JoinProfileDataFolder(setup->dataFolder, kLegacyProfileFile),
                                                     setup->profileType);
        profiles[setup->profileUID] = profile;
    }
    const int result = ConfigureNewProfile(profile, setup, progress, cancel, logger);
    if (result != OperationSuccess) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        profiles.erase(profile->GetProfileUID());
        return result;
    }
    SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO 'VMRProfileManager.ProfileInfo' VALUES(NULL, ?1, ?2, ?3, ?4);",
                                   -1, WideToUTF8(setup->profileName), setup->profileType, setup->profileUID,
                                   WideToUTF8(profileURL)));
    out = profile;
    profile->AnnounceNewProfile();
    return result;
}

int VMRLegacyProfileManager::RenameProfile(std::string profileUID, std::u16string newName)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto profile = GetProfile(profileUID);
    if (!profile)
        return OperationFailed;
    if (profile->GetProfileName() == newName)
        return OperationSuccess;
    SQLiteStepToDone(SQLitePrepare(database, "UPDATE 'VMRProfileManager.ProfileInfo' SET PROFILENAME=?1 WHERE PROFILEUID=?2;",
                                   -1, WideToUTF8(newName), profileUID));
    profile->SetProfileName(newName);
    return OperationSuccess;
}

std::vector<USBConfigInfo> VMRLegacyProfileManager::GetUSBConfigurations(std::string profileUID)
{
    std::vector<USBConfigInfo> configurations;
    auto statement = SQLitePrepare(
        database, "SELECT CONFIGURATIONUID, USBLABEL, AUTOSTARTCOPY FROM USBSnapshotProfileInfo_1 WHERE PROFILEUID=?1;",
        -1, profileUID);
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
        USBConfigInfo info;
        info.ConfigurationUID = LegacyManagerDetail::ColumnText(statement.get(), 0);
        info.USBLabel = LegacyManagerDetail::ColumnText(statement.get(), 1);
        info.AutoStartCopy = sqlite3_column_int64(statement.get(), 2) != 0;
        info.ProfileUID = profileUID;
        configurations.push_back(std::move(info));
    }
    return configurations;
}

}  // namespace VMRAppCommon
