// The four team-profile tables of the agent database: one row per profile, per store, per storage
// location and per source folder with a query status. The manager and every team profile share
// one full-mutex connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace VMRAppCommon {

namespace ProfileTables {
inline constexpr char kProfileInfo[] = "VMRTeamProfileManager.ProfileInfoV1";
inline constexpr char kStoreInfo[] = "VMRTeamProfileManager.StoreInfo";
inline constexpr char kSpaceLocations[] = "VMRTeamProfileManager.SpaceLocations";
inline constexpr char kFolderQueryStatus[] = "VMRTeamProfileManager.FolderQueryStatusV1";
// The unversioned tables that the creation carries over once.
inline constexpr char kOldProfileInfo[] = "VMRTeamProfileManager.ProfileInfo";
inline constexpr char kOldFolderQueryStatus[] = "VMRTeamProfileManager.FolderQueryStatus";
}  // namespace ProfileTables

// The creation statements, in creation order. Column order is binding: rows are inserted with
// positional value lists.
const std::vector<std::string>& ProfileTableStatements();

// Creates the tables that do not exist, then carries the rows of the old tables over inside one
// savepoint: an old table is dropped only after its rows were copied. 0 when the tables exist and
// every migration succeeded (or there was none); 2 when a copy failed, in which case nothing of
// the migration is kept and the old tables stay for the next start.
int CreateProfileDatabaseTables(sqlite3* db);

// Inserts a new profile row and returns its row id; -1 when the insert failed. The step and the
// reading of the id run under the connection's mutex, so the id is this insert's.
int64_t InsertProfileRow(sqlite3* db, const std::string& agentUID, const std::string& profileUID,
                         const std::u16string& profileName, int profileKind, int sourceType, uint64_t flags);

// Appends the row ids of the agent's profile rows. Returns SQLite's code of the select (0 done).
int ListProfileRowIds(sqlite3* db, const std::string& agentUID, std::vector<int64_t>& rowIds);

}  // namespace VMRAppCommon
