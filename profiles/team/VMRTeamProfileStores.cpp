// The store and storage-location rows of a team profile, kept in step with the store records and
// the location map; moving a backup store onto other locations through the store's reform.
#include <sqlite3.h>

#include <algorithm>

#include "assets/AssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/LocationFolders.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileSpaces.h"
#include "profiles/team/VMRTeamProfile.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

using namespace DraveneCommon;
using namespace DraveneMIMEEngineCommon;
using DraveneStringUtilities::WideToUTF8;

namespace {

std::u16string NativeSeparators(std::u16string path)
{
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
}

std::shared_ptr<StorageLocation> AsStorage(const VMRProfileBase::LocationPtr& location)
{
    return std::dynamic_pointer_cast<StorageLocation>(location);
}

}  // namespace

int64_t VMRTeamProfile::FindSpaceLocationRowId(sqlite3* db, const std::string& locationUID,
                                               const std::string& profileUID)
{
    int64_t id = 0;
    if (SQLiteStepInt64(SQLitePrepare(db,
                                      "SELECT ROWID FROM 'VMRTeamProfileManager.SpaceLocations' WHERE LOCATIONUID=?1 "
                                      "AND PROFILEUID=?2",
                                      -1, locationUID, profileUID),
                        id) != SQLITE_ROW)
        return 0;
    return id;
}

std::string VMRTeamProfile::SpaceLocationsText(const std::vector<LocationPtr>& locations)
{
    std::vector<int64_t> ids;
    for (const auto& location : locations)
        if (location)
            ids.push_back(FindSpaceLocationRowId(database, location->GetLocationId(), profileUID));
    return FormatSpaceLocations(ids);
}

VMRTeamProfile::StorageLocationPtr VMRTeamProfile::FindLocationByRowId(int64_t locationRowId)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto found = locationMap.find(locationRowId);
    return found == locationMap.end() ? nullptr : found->second;
}

int VMRTeamProfile::AddStore(const std::shared_ptr<StoreInfo>& row)
{
    if (!row)
        return OperationFailed;
    std::vector<LocationPtr> storage;
    for (const auto& location : row->locations)
        if (AsStorage(location))
            storage.push_back(location);
    std::shared_ptr<ServerConfiguration> configuration;
    if (!row->locations.empty())
        configuration = std::dynamic_pointer_cast<ServerConfiguration>(row->locations.front());
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    const std::string locationText = SpaceLocationsText(storage);
    SQLiteLockedSavepoint locked(database, false);
    // An unbound parameter is NULL: the configuration column of a store without one.
    auto insert = SQLitePrepare(database,
                                "INSERT INTO 'VMRTeamProfileManager.StoreInfo' VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                                "?8, ?9, ?10)",
                                -1, agentUID, profileUID, WideToUTF8(row->storeName), row->storeUID, row->storeType,
                                row->storeRole, locationText);
    if (!insert || SQLiteBindValues(insert, 9, row->codePage, static_cast<int64_t>(StoredFlags(row->flags))) != 0)
        return OperationFailed;
    if (configuration && SQLiteBindValues(insert, 8, FormatServerConfiguration(*configuration)) != 0)
        return OperationFailed;
    if (SQLiteStepToDone(insert) != SQLITE_OK)
        return OperationFailed;
    row->rowId = sqlite3_last_insert_rowid(database);
    return OperationSuccess;
}

int VMRTeamProfile::DeleteStore(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    SQLiteStepToDone(SQLitePrepare(database, "DELETE FROM 'VMRTeamProfileManager.StoreInfo' WHERE STOREUID=?1", -1,
                                   storeUID));
    return OperationSuccess;
}

int VMRTeamProfile::SetStoreLocations(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto found = stores.find(storeUID);
    if (found == stores.end())
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.StoreInfo' SET SPACELOCATIONS=?1 WHERE STOREUID=?2 "
                                   "AND AGENTUID=?3 AND PROFILEUID=?4",
                                   -1, SpaceLocationsText(found->second->locations), storeUID, agentUID, profileUID));
    return OperationSuccess;
}

int VMRTeamProfile::SetServerConfiguration(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    auto row = FindStoreByUID(storeUID);
    if (!row || row->locations.empty())
        return OperationFailed;
    auto configuration = std::dynamic_pointer_cast<ServerConfiguration>(row->locations.front());
    if (!configuration)
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.StoreInfo' SET MSPCONFIGURATION=?1 WHERE STOREUID=?2",
                                   -1, FormatServerConfiguration(*configuration), row->storeUID));
    return OperationSuccess;
}

int VMRTeamProfile::SetStoreFlags(const std::string& storeUID)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    auto row = FindStoreByUID(storeUID);
    if (!row)
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.StoreInfo' SET FLAGS=?1 WHERE AGENTUID=?2 AND "
                                   "PROFILEUID=?3 AND STOREUID=?4",
                                   -1, static_cast<int64_t>(StoredFlags(row->flags)), agentUID, profileUID, storeUID));
    return OperationSuccess;
}

int VMRTeamProfile::AddSpaceLocation(const LocationPtr& location)
{
    auto spaces = GetProfileSpaces();
    SpaceLocationFields fields;
    if (!location || !spaces || !spaces->ReadSpaceLocation(*location, fields) || fields.locationUID.empty() ||
        fields.spaceUID.empty())
        return 0;
    auto storage = AsStorage(location);
    cancelRequested.store(true);
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    cancelRequested.store(false);
    if (status.load() == ProfileTerminated)
        return 0;
    int64_t newRowId = 0;
    {
        SQLiteLockedSavepoint locked(database, false);
        auto insert = SQLitePrepare(database,
                                    "INSERT INTO 'VMRTeamProfileManager.SpaceLocations' VALUES(NULL, ?1, ?2, ?3, ?4, "
                                    "?5, ?6, 1, ?7, ?8)",
                                    -1, agentUID, profileUID, fields.locationUID, fields.spaceUID,
                                    WideToUTF8(fields.relativePath), static_cast<int64_t>(fields.maxSize),
                                    fields.replicationModeOverride, static_cast<int64_t>(StoredFlags(fields.flags)));
        // After a failed insert the last insert id is an earlier row's, perhaps another
        // profile's: nothing is stored then.
        if (SQLiteStepToDone(insert) != SQLITE_OK)
            return 0;
        newRowId = sqlite3_last_insert_rowid(database);
    }
    if (storage)
        locationMap[newRowId] = storage;
    return static_cast<int>(newRowId);
}

int VMRTeamProfile::UpdateSpaceLocation(const LocationPtr& location)
{
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    auto spaces = GetProfileSpaces();
    SpaceLocationFields fields;
    if (!location || !spaces || !spaces->ReadSpaceLocation(*location, fields) || fields.locationUID.empty() ||
        fields.spaceUID.empty())
        return OperationFailed;
    if (FindSpaceLocationRowId(database, fields.locationUID, profileUID) == 0)
        return OperationFailed;
    SQLiteStepToDone(SQLitePrepare(database,
                                   "UPDATE 'VMRTeamProfileManager.SpaceLocations' SET SPACEUID=?1, PATH=?2, "
                                   "MAXSIZE=?3, STATUS=?4, REPLICATIONMODEOVERRIDE=?5, FLAGS=?6 WHERE LOCATIONUID=?7 "
                                   "AND PROFILEUID=?8",
                                   -1, fields.spaceUID, WideToUTF8(NativeSeparators(fields.relativePath)),
                                   static_cast<int64_t>(fields.maxSize), fields.status, fields.replicationModeOverride,
                                   static_cast<int64_t>(StoredFlags(fields.flags)), fields.locationUID, profileUID));
    return OperationSuccess;
}

int VMRTeamProfile::RemoveSpaceLocation(const std::string& locationUID)
{
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    std::vector<std::string> spaceUIDs;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        for (const auto& [uid, row] : stores)
            for (const auto& location : row->locations)
                if (location && AsStorage(location) && location->GetLocationId() == locationUID)
                    return OperationFailed;
        auto select = SQLitePrepare(database,
                                    "SELECT SPACEUID FROM 'VMRTeamProfileManager.SpaceLocations' WHERE LOCATIONUID=?1 "
                                    "AND PROFILEUID=?2",
                                    -1, locationUID, profileUID);
        while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
            std::string spaceUID;
            SQLiteColumnText(select, 0, spaceUID);
            spaceUIDs.push_back(spaceUID);
        }
        select.reset();
        SQLiteStepToDone(SQLitePrepare(database,
                                       "DELETE FROM 'VMRTeamProfileManager.SpaceLocations' WHERE LOCATIONUID=?1 AND "
                                       "PROFILEUID=?2",
                                       -1, locationUID, profileUID));
        for (auto entry = locationMap.begin(); entry != locationMap.end();) {
            if (entry->second && entry->second->locationId == locationUID)
                entry = locationMap.erase(entry);
            else
                ++entry;
        }
    }
    if (auto spaces = GetProfileSpaces())
        for (const auto& spaceUID : spaceUIDs)
            spaces->ReleaseSpace(spaceUID);
    return OperationSuccess;
}

int VMRTeamProfile::UpdateStoreLocations(const std::string& storeUID, const StorageLocationList& newLocations,
                                         std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                         std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    if (newLocations.empty())
        return OperationFailed;
    cancelRequested.store(true);
    interruptRequested.store(true);
    std::lock_guard<std::recursive_mutex> sync(operationMutex);
    std::lock_guard<std::recursive_mutex> profile(profileMutex);
    cancelRequested.store(false);
    interruptRequested.store(false);
    std::shared_ptr<StoreInfo> row;
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        if (status.load() == ProfileTerminated)
            return OperationFailed;
        auto found = stores.find(storeUID);
        if (found == stores.end())
            return OperationFailed;
        row = found->second;
    }
    if (row->storeRole != StoreRoleBackup)
        return OperationFailed;
    const int remembered = status.load();

    StoreLocationChanges changes;
    if (!CompareStoreLocations(row->locations, newLocations, changes))
        return OperationFailed;
    const auto& [kept, added, removed] = changes;

    auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(row->store);
    if (!collection)
        return OperationFailed;
    const int result = collection->ReformDatabase(kept, removed, added, progress, cancel);
    if (result == OperationSuccess) {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        // The rows change together: a crash half-way would leave a store listing locations that
        // have no row, or rows nothing lists.
        SQLiteLockedSavepoint savepoint(database, true);
        StorageLocationList newList;
        for (const auto& location : added) {
            AddSpaceLocation(location);
            newList.push_back(location);
        }
        for (const auto& [from, to] : kept) {
            UpdateSpaceLocation(to);
            newList.push_back(to);
        }
        std::stable_sort(newList.begin(), newList.end(),
                         [](const StorageLocationPtr& a, const StorageLocationPtr& b) { return a->priority < b->priority; });
        std::vector<LocationPtr> locations(newList.begin(), newList.end());
        for (const auto& location : row->locations)
            if (location && !AsStorage(location))
                locations.push_back(location);
        row->locations = std::move(locations);
        for (const auto& location : removed)
            RemoveSpaceLocation(location->locationId);
        SetStoreLocations(storeUID);
        savepoint.End(true);
    }
    SetSenderStatus(remembered);
    return result;
}

int VMRTeamProfile::SetReplicationModeOverrides(const std::string& storeUID, const StorageLocationList& newLocations,
                                                std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                                std::shared_ptr<DraveneCommon::ICancelable>)
{
    if (newLocations.empty())
        return OperationFailed;
    cloudSyncStop.store(true);
    std::lock_guard<std::recursive_mutex> cloud(cloudSyncMutex);
    cloudSyncStop.store(false);
    std::lock_guard<std::recursive_mutex> data(dataMutex);
    if (status.load() == ProfileTerminated)
        return OperationFailed;
    auto found = stores.find(storeUID);
    if (found == stores.end())
        return OperationFailed;
    auto row = found->second;
    if (row->locations.size() != newLocations.size())
        return OperationFailed;
    auto spaces = GetProfileSpaces();
    if (!spaces)
        return OperationFailed;
    std::vector<LocationPtr> result = row->locations;
    bool changed = false;
    for (size_t i = 0; i < result.size(); ++i) {
        SpaceLocationFields now;
        SpaceLocationFields wanted;
        if (!result[i] || !newLocations[i] || !spaces->ReadSpaceLocation(*result[i], now) ||
            !spaces->ReadSpaceLocation(*newLocations[i], wanted) ||
            now.replicationModeOverride == wanted.replicationModeOverride)
            continue;
        SpaceLocationFields replacement = now;
        replacement.priority = result[i]->GetPriority();
        replacement.flags = (now.flags & ~kLocationRequestedModeMask) |
                            ((static_cast<uint64_t>(wanted.replicationModeOverride + 1) << 32) &
                             kLocationRequestedModeMask);
        auto location = spaces->MakeSpaceLocation(replacement);
        if (!location)
            return OperationFailed;
        const int updated = UpdateSpaceLocation(location);
        if (updated != OperationSuccess)
            return updated;
        result[i] = location;
        changed = true;
    }
    if (!changed)
        return OperationFailed;
    row->locations = std::move(result);
    return OperationSuccess;
}

int VMRTeamProfile::OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                               std::shared_ptr<DraveneCommon::ICancelable> cancel, int mode, bool userInitiated)
{
    std::lock_guard<std::recursive_mutex> storeLock(storeOpenMutex);
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        std::vector<std::string> stale;
        for (const auto& [uid, row] : stores)
            if (row->store && (row->storeRole == StoreRoleBackup || row->storeRole == StoreRoleShared) &&
                !row->store->GetOpenState() && (row->flags & kStoreTransientBit49) != 0)
                stale.push_back(uid);
        for (const auto& uid : stale)
            SetStoreFlag(uid, kStoreTransientBit48 | kStoreTransientBit49, false);
    }
    return VMRProfileBase::OpenStores(progress, cancel, mode, userInitiated);
}

}  // namespace VMRAppCommon
