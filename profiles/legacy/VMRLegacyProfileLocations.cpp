// The storage locations of a legacy profile's backup stores: one StorageLocations row per
// location with its row in the kind table of its path scheme, and the move of a backup store onto
// another set of locations.
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "assets/StorageLocation.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/LocationFolders.h"
#include "profiles/legacy/VMRLegacyProfile.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using namespace DraveneMIMEEngineCommon;
using DraveneStringUtilities::WideToUTF8;

namespace {

// What a location's rows hold, read from the location and its path scheme.
struct LocationFields {
    int kind = -1;
    std::string uid;
    int priority = 0;
    uint64_t maxSize = 0;
    int status = 1;
    std::u16string folder;
    std::string host;
    int port = 0;
    int provider = 0;
    std::string token;
};

bool ReadLocationFields(const VMRProfileBase::LocationPtr& location, LocationFields& fields)
{
    auto storage = std::dynamic_pointer_cast<StorageLocation>(location);
    if (!storage)
        return false;
    const DVFileSystem::DVPath root = storage->GetPath();
    fields.uid = storage->locationId;
    fields.priority = storage->priority;
    fields.maxSize = storage->maxSize;
    fields.status = storage->status;
    fields.folder = root.path;
    fields.kind = root.traits ? static_cast<int>(root.traits->scheme) : DVFileSystem::File;
    if (auto ftp = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(root.traits); ftp && ftp->drive) {
        fields.host = ftp->drive->GetHost();
        fields.port = ftp->drive->GetPort();
        fields.token = ftp->drive->GetCredentialKey();
    }
    if (auto cloud = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(root.traits); cloud && cloud->drive) {
        fields.provider = cloud->drive->GetProviderType();
        if (cloud->drive->GetCredentials())
            fields.token = cloud->drive->GetCredentials()->GetAccountKey();
    }
    return true;
}

std::u16string BackslashSeparators(std::u16string path)
{
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

}  // namespace

int64_t VMRLegacyProfile::FindLocationId(const std::string& locationUID)
{
    int64_t id = 0;
    if (SQLiteStepInt64(SQLitePrepare(database,
                                      "SELECT `ROWID` FROM 'VMRProfile.StorageLocations' WHERE LOCATIONUID=?1", -1,
                                      locationUID),
                        id) != SQLITE_ROW)
        return 0;
    return id;
}

int VMRLegacyProfile::AddSpaceLocation(const LocationPtr& location)
{
    cancelRequested.store(true);
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    cancelRequested.store(false);
    LocationFields fields;
    if (!ReadLocationFields(location, fields) || fields.kind < 0 || fields.kind > 2)
        return 0;
    int64_t locationId = 0;
    {
        SQLiteLockedSavepoint locked(database, false);
        auto insert = SQLitePrepare(database,
                                    "INSERT INTO 'VMRProfile.StorageLocations' VALUES(NULL, ?4, ?1, 0, ?2, ?3, 1)",
                                    -1, fields.kind, static_cast<int64_t>(fields.maxSize), fields.priority);
        // An empty uid is stored as NULL (left unbound), as earlier versions did.
        if (!insert || (!fields.uid.empty() && SQLiteBindValues(insert, 4, fields.uid) != 0) ||
            SQLiteStepToDone(insert) != SQLITE_OK)
            return 0;
        locationId = sqlite3_last_insert_rowid(database);
        switch (fields.kind) {
        case DVFileSystem::File:
            SQLiteStepToDone(SQLitePrepare(database, "INSERT INTO 'VMRProfile.DiskLocations' VALUES(NULL, ?1, ?2);",
                                           -1, locationId, WideToUTF8(BackslashSeparators(fields.folder))));
            break;
        case DVFileSystem::FTP:
            SQLiteStepToDone(SQLitePrepare(database,
                                           "INSERT INTO 'VMRProfile.FTPLocations' VALUES(NULL, ?1, ?2, ?3, ?4, ?5);", -1,
                                           locationId, fields.host, fields.port, fields.token,
                                           WideToUTF8(fields.folder)));
            break;
        default:
            SQLiteStepToDone(SQLitePrepare(database,
                                           "INSERT INTO 'VMRProfile.CloudLocations' VALUES(NULL, ?1, ?2, ?3, ?4);", -1,
                                           locationId, fields.provider, fields.token, WideToUTF8(fields.folder)));
            break;
        }
    }
    location->SetUpdateNotifiable(std::make_shared<ProfileLocationListener>(weak_from_this()));
    return static_cast<int>(locationId);
}

int VMRLegacyProfile::RemoveSpaceLocation(const std::string& locationUID)
{
    cancelRequested.store(true);
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    cancelRequested.store(false);
    const int64_t locationId = FindLocationId(locationUID);
    SQLiteStepToDone(
        SQLitePrepare(database, "delete from 'VMRProfile.DiskLocations' where LOCATIONID =?1;", -1, locationId));
    SQLiteStepToDone(
        SQLitePrepare(database, "delete from 'VMRProfile.FTPLocations' where LOCATIONID =?1;", -1, locationId));
    SQLiteStepToDone(SQLitePrepare(database, "delete from 'VMRProfile.StorageLocations' where ROWID=?1;", -1,
                                   locationId));
    return OperationSuccess;
}

int VMRLegacyProfile::UpdateSpaceLocation(const LocationPtr& location)
{
    cancelRequested.store(true);
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    cancelRequested.store(false);
    LocationFields fields;
    if (!ReadLocationFields(location, fields))
        return OperationSuccess;
    // MAXSIZE goes in as its unsigned decimal text, as earlier versions formatted it; the column's
    // integer affinity stores it as a number whenever it fits.
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE `VMRProfile.StorageLocations` SET `TYPE` = ?1,`MAXSIZE` = ?2,`PRIORITY` = "
                                   "?3,`STATUS` = ?4 WHERE `LOCATIONUID` = ?5;",
                                   -1, fields.kind, std::to_string(fields.maxSize), fields.priority, fields.status,
                                   fields.uid));
    const int64_t locationId = FindLocationId(fields.uid);
    switch (fields.kind) {
    case DVFileSystem::FTP:
        SQLiteStepToDone(SQLitePrepare(database,
                                       "INSERT OR REPLACE INTO `VMRProfile.FTPLocations` (`HOST`, `PORT`, "
                                       "`AUTHENTICATIONTOKEN`, `DIRECTORYPATH`, `LOCATIONID`) VALUES(?1, ?2, ?3, ?4, ?5);",
                                       -1, fields.host, fields.port, fields.token, WideToUTF8(fields.folder),
                                       locationId));
        break;
    case DVFileSystem::Cloud:
        SQLiteStepToDone(SQLitePrepare(database,
                                       "INSERT OR REPLACE INTO 'VMRProfile.CloudLocations' (`PROVIDER`, "
                                       "`AUTHENTICATIONTOKEN`, `DIRECTORYPATH`, `LOCATIONID`) VALUES(?1, ?2, ?3, ?4);",
                                       -1, fields.provider, fields.token, WideToUTF8(fields.folder), locationId));
        break;
    default:
        SQLiteStepToDone(SQLitePrepare(database,
                                       "INSERT OR REPLACE INTO `VMRProfile.DiskLocations` (`DISKPATH`, `LOCATIONID`) "
                                       "VALUES(?1, ?2);",
                                       -1, WideToUTF8(fields.folder), locationId));
        break;
    }
    return OperationSuccess;
}

int VMRLegacyProfile::UpdateStoreLocations(const std::string& storeUID, const StorageLocationList& newLocations,
                                           std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                           std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    cancelRequested.store(true);
    interruptRequested.store(true);
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    std::lock_guard<std::recursive_mutex> profile(profileMutex);
    cancelRequested.store(false);
    interruptRequested.store(false);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    std::shared_ptr<StoreInfo> row;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        auto found = stores.find(storeUID);
        if (found != stores.end())
            row = found->second;
    }
    if (!row || row->storeRole != StoreRoleBackup)
        return OperationFailed;
    const int remembered = status.load();

    StoreLocationChanges changes;
    if (!CompareStoreLocations(row->locations, newLocations, changes))
        return OperationFailed;
    const auto& [pairs, added, removed] = changes;

    auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store);
    const int result =
        collection ? collection->ReformDatabase(pairs, removed, added, progress, cancel) : OperationFailed;
    if (result == OperationSuccess) {
        std::vector<LocationPtr> newList;
        for (const auto& location : added) {
            AddSpaceLocation(location);
            newList.push_back(location);
        }
        for (const auto& [from, to] : pairs) {
            UpdateSpaceLocation(to);
            newList.push_back(to);
        }
        for (const auto& location : removed)
            RemoveSpaceLocation(location->locationId);
        std::stable_sort(newList.begin(), newList.end(), [](const LocationPtr& a, const LocationPtr& b) {
            return a->GetPriority() < b->GetPriority();
        });
        {
            std::lock_guard<std::recursive_mutex> data(dataMutex);
            row->locations = std::move(newList);
        }
        SetStoreLocations(storeUID);
    }
    SetSenderStatus(remembered);
    return result;
}

}  // namespace VMRAppCommon
