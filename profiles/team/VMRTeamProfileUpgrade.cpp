// The two upgrades of team profiles: the data folder names written into the profile rows, and the
// schema stamp of a profile's open stores.
#include <sqlite3.h>

#include <map>

#include "assets/AssetStoreBase.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDataRemoval.h"
#include "profiles/team/VMRTeamProfile.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

using namespace DraveneCommon;

namespace {

// Profile databases from this version on store each profile's data folder name.
constexpr int32_t kDataDirNameSchema = 210120;
constexpr int kFallbackSourceType = 255;

bool DataFolderExists(const std::u16string& managerFolder, const std::string& name)
{
    DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                JoinProfileDataFolder(managerFolder, DraveneStringUtilities::UTF8ToWide(name)));
    bool exists = false;
    DVFileSystem::CheckExists(folder, &exists);
    return exists;
}

}  // namespace

int VMRTeamProfile::UpgradeProfileDataDirNames(sqlite3* db, const std::u16string& managerFolder,
                                               const std::string& agentUID)
{
    if (ReadDBSchemaVersion(db) >= kDataDirNameSchema)
        return OperationSuccess;
    SQLiteLockedSavepoint savepoint(db, true);
    if (!savepoint.IsActive())
        return OperationFailed;
    std::map<std::string, std::string> names;
    auto select = SQLitePrepare(db,
                                "SELECT PROFILETYPE, SOURCETYPE, PROFILEUID, FLAGS FROM "
                                "`VMRTeamProfileManager.ProfileInfoV1` WHERE AGENTUID=?1;",
                                -1, agentUID);
    if (!select)
        return OperationFailed;
    int result;
    while ((result = sqlite3_step(select.get())) == SQLITE_ROW) {
        const int kind = sqlite3_column_int(select.get(), 0);
        const int sourceType = sqlite3_column_int(select.get(), 1);
        std::string profileUID;
        SQLiteColumnText(select, 2, profileUID);
        const uint64_t rowFlags = static_cast<uint64_t>(sqlite3_column_int64(select.get(), 3));
        if (rowFlags & ProfilePlaceholder)
            continue;
        const std::string name = ProfileDataDirName(profileUID, kind, sourceType);
        if (DataFolderExists(managerFolder, name)) {
            names[profileUID] = name;
            continue;
        }
        const std::string fallback = ProfileDataDirName(profileUID, kind, kFallbackSourceType);
        if (DataFolderExists(managerFolder, fallback)) {
            names[profileUID] = fallback;
            continue;
        }
        if (rowFlags & ProfileMarkedForDeletion)
            continue;
        DV_LOG(LogError, "%s ERROR: Failed to upgrade becuase profile-data-dir does not exist for %s\n",
               fallback.c_str());
        return OperationFailed;  // the savepoint rolls back
    }
    if (result != SQLITE_DONE) {
        DV_LOG(LogError,
               "%s ERROR: Failed to upgrade becuase query could not be executed on database - error code: %d\n",
               result);
        return OperationFailed;
    }
    select.reset();
    auto update = SQLitePrepare(db,
                                "UPDATE `VMRTeamProfileManager.ProfileInfoV1` SET PROFILEDATADIRNAME = ?1 WHERE "
                                "PROFILEUID =?2 AND AGENTUID=?3;",
                                -1, std::string(), std::string(), agentUID);
    for (const auto& [profileUID, name] : names) {
        SQLiteBindValues(update, 1, name, profileUID);
        const int step = sqlite3_step(update.get());
        sqlite3_reset(update.get());
        if (step != SQLITE_DONE) {
            DV_LOG(LogError,
                   "%s ERROR: Failed to upgrade becuase profile-data-dir name could not be updated in database. Error "
                   "code: %d\n",
                   step);
            return OperationFailed;
        }
    }
    update.reset();
    return savepoint.End(true) == SQLITE_OK ? OperationSuccess : OperationFailed;
}

int VMRTeamProfile::UpgradeProfile()
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (!IsUpgradeRequired())
        return OperationSuccess;
    const int migrated = VMRProfileBase::UpgradeProfile();
    if (migrated != OperationSuccess)
        return migrated;
    cancelRequested.store(true);
    interruptRequested.store(true);
    cloudSyncStop.store(true);
    std::scoped_lock locks(cloudSyncMutex, operationMutex, profileMutex, storeOpenMutex);
    cancelRequested.store(false);
    interruptRequested.store(false);
    cloudSyncStop.store(false);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    if (IsUpgradeRequired()) {
        std::shared_ptr<ILogger> log = GetLogger();
        if (log) {
            log->Log(std::u16string(80, u'='), true, true);
            log->Log(u"Upgrading profile.", true, true);
        }
        SetSenderStatus(ProfileUpgradeRequired);
        std::map<std::string, std::shared_ptr<StoreInfo>> rows;
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            rows = stores;
        }
        for (const auto& [uid, row] : rows)
            if (row->store && row->store->GetOpenState())
                row->store->WriteSchemaVersion();
        SetSenderStatus(ProfileReady);
    }
    return OperationSuccess;
}

}  // namespace VMRAppCommon
