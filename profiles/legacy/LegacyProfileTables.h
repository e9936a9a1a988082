// The tables of a profile database from before profiles were kept in the team profile tables:
// one SQLite file per profile, in the profile's data folder. Existing user data holds these
// files, so every table, key and value encoding is read and written as earlier versions did.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/timer/ScheduleSpec.h"
#include "profiles/engine/StoreInfo.h"

struct sqlite3;

namespace VMRAppCommon {

// The keys of 'VMRProfile.ProfileInfo'.
inline constexpr char kLegacyProfileName[] = "Profile_Name";
inline constexpr char kLegacyProfileUID[] = "Profile_UID";
inline constexpr char kLegacyProfileType[] = "Profile_Type";
inline constexpr char kLegacySyncHistory[] = "Profile_Sync_History";
inline constexpr char kLegacyCountPerDay[] = "Profile_Sync_Count_Per_Day";
inline constexpr char kLegacySourceType[] = "Profile_Source_Type";
inline constexpr char kLegacySourcePath[] = "Profile_Source_Path";
inline constexpr char kLegacyNewFolderMode[] = "Profile_New_Folder_Sync_Mode";
inline constexpr char kLegacyFlags[] = "Profile_Flags";
inline constexpr char kLegacyLastStatus[] = "Profile_Last_Status";
inline constexpr char kLegacyLastRebuildItemId[] = "Profile_Last_RebuildItemId";

// Schema versions at which earlier programs changed the tables.
inline constexpr int32_t kLegacyStoreRolesVersion = 180425;
inline constexpr int32_t kLegacyPartialItemsVersion = 170223;
inline constexpr int32_t kLegacyViewCacheRebuildVersion = 170615;

// Source and store type 41 of earlier programs is type 44 now.
inline int32_t CurrentLegacyType(int32_t type)
{
    return type == 41 ? 44 : type;
}

// CREATE TABLE IF NOT EXISTS statements, in the order a profile creates them.
extern const char* const kLegacyCreateProfileInfo;
extern const char* const kLegacyCreateStoreInfo;
extern const char* const kLegacyCreateLocationTables[7];

// The joins of StorageLocations with the kind table of TYPE 0 (disk), 1 (FTP) and 2 (cloud).
extern const char* const kLegacyDiskLocationsJoin;
extern const char* const kLegacyFTPLocationsJoin;
extern const char* const kLegacyCloudLocationsJoin;

// What the row readers fill: the store map keyed by STOREUID, and the schedules.
struct LegacyProfileRows {
    std::map<std::string, std::shared_ptr<StoreInfo>>* stores = nullptr;
    std::vector<DraveneMIMEEngineCommon::ScheduleSpec>* schedules = nullptr;
};

// The row readers, SQLite callbacks over a LegacyProfileRows. Columns are matched by name; a
// value that does not convert is logged and keeps its default; each returns 0 so that the
// statement goes on, and no exception leaves them.
int LegacyStoreInfoReadingCallback(void* rows, int columns, char** values, char** names);
int LegacyDiskLocationReadingCallback(void* rows, int columns, char** values, char** names);
int LegacyFTPLocationReadingCallback(void* rows, int columns, char** values, char** names);
int LegacyCloudLocationReadingCallback(void* rows, int columns, char** values, char** names);
int LegacyProfileScheduleReadingCallback(void* rows, int columns, char** values, char** names);
int LegacyMSPConfigurationReadingCallback(void* rows, int columns, char** values, char** names);

// True when a table of that name exists.
bool LegacyTableExists(sqlite3* db, const char* table);
// The VALUE of a ProfileInfo key; false when the key has no row.
bool ReadLegacyProfileValue(sqlite3* db, const char* key, std::string& value);
// INSERT OR REPLACE of a ProfileInfo key.
void WriteLegacyProfileValue(sqlite3* db, const char* key, const std::string& value);
// UPDATE of the key's row when one exists, INSERT otherwise (keeps the key's ROWID).
void UpdateOrInsertLegacyProfileValue(sqlite3* db, const char* key, const std::string& value);

}  // namespace VMRAppCommon
