// A legacy profile database (a file from an older program or a user's disk) in the layout older
// versions wrote, with its rows from the input, loaded as the legacy profile manager loads it: the
// settings, the stores with their disk, FTP and cloud locations, the schedules and server
// configurations, then the set-up a team profile takes over. Any text may stand in any column.
//
// Input lines "<table> <field>|<field>|...", "\N" a NULL: "V <schema version>" (first line only;
// none leaves the schema table out), "K key|value" profile settings, "S rowid|name|uid|type|role"
// stores (the older table below version 170615), "L rowid|uid|type|storeid|maxsize|priority|
// status" locations, "D locationid|path", "F locationid|host|port|token|dir", "C locationid|
// provider|token|dir", "H uid|data" schedules, "M storeid|configuration", "Q folderuid|status".
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "profiles/legacy/VMRLegacyProfile.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;

namespace {

// In memory when the system has such a folder: every load commits, and each commit waits for the
// disk.
const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        std::string name = std::string(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                           "/velmoor-fuzz-legacyprofile-XXXXXX";
        const char* made = ::mkdtemp(name.data());
        return fs::path(made != nullptr ? made : "/tmp/velmoor-fuzz-legacyprofile");
    }();
    return folder;
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(by, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return parts;
        at = end + 1;
    }
}

void Exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Inserts the fields as the row's values: text as written (the column's affinity makes numbers of
// numeric text), "\N" as NULL, missing fields NULL.
void Insert(sqlite3* db, const std::string& table, size_t columns, const std::vector<std::string>& fields,
            bool leadingNull)
{
    std::string sql = "INSERT OR IGNORE INTO '" + table + "' VALUES(";
    if (leadingNull)
        sql += "NULL, ";
    for (size_t i = 0; i < columns; ++i)
        sql += (i ? ", ?" : "?") + std::to_string(i + 1);
    sql += ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return;
    for (size_t i = 0; i < columns; ++i) {
        if (i >= fields.size() || fields[i] == "\\N")
            sqlite3_bind_null(statement, static_cast<int>(i + 1));
        else
            sqlite3_bind_text(statement, static_cast<int>(i + 1), fields[i].data(),
                              static_cast<int>(fields[i].size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

void Build(const std::string& path, const std::string& input)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    const auto lines = Split(input, '\n');
    long version = 180425;
    bool schema = false;
    if (!lines.empty() && lines[0].rfind("V ", 0) == 0) {
        schema = true;
        try {
            version = std::stol(lines[0].substr(2));
        } catch (const std::exception&) {
            version = 0;
        }
        Exec(db, "CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT)");
        Insert(db, "DBSchemaInfo", 2, {"DB_SCHEMA_MINOR", lines[0].substr(2)}, false);
    }
    const bool old = schema && version < 170615;
    Exec(db, "CREATE TABLE 'VMRProfile.ProfileInfo' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT NOT "
             "NULL UNIQUE, VALUE TEXT NOT NULL)");
    if (old) {
        Exec(db, "CREATE TABLE 'VMRProfile.StoreInfo' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, STORENAME TEXT "
                 "NOT NULL, STOREUID TEXT NOT NULL, STORETYPE INTEGER NOT NULL, STOREROLE INTEGER)");
        Exec(db, "CREATE TABLE 'VMRProfile.FolderQueryStatus' (FOLDERUID TEXT, STATUS INTEGER)");
    } else {
        Exec(db, "CREATE TABLE 'VMRProfile.StoreInfo_1' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, STORENAME "
                 "TEXT NOT NULL, STOREUID TEXT NOT NULL, STORETYPE INTEGER NOT NULL, STOREROLE INTEGER, "
                 "DEFAULTWINCODEPAGE INTEGER)");
        Exec(db, "CREATE TABLE 'VMRProfile.FolderQueryStatusV1' (FOLDERUID TEXT PRIMARY KEY UNIQUE, STATUS INTEGER)");
    }
    Exec(db, "CREATE TABLE 'VMRProfile.StorageLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
             "LOCATIONUID TEXT, TYPE INTEGER, STOREID INTEGER, MAXSIZE INTEGER, PRIORITY INTEGER, STATUS INTEGER)");
    Exec(db, "CREATE TABLE 'VMRProfile.DiskLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
             "LOCATIONID INTEGER UNIQUE, DISKPATH TEXT NOT NULL)");
    Exec(db, "CREATE TABLE 'VMRProfile.FTPLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
             "LOCATIONID INTEGER UNIQUE, HOST TEXT NOT NULL, PORT INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, "
             "DIRECTORYPATH TEXT)");
    Exec(db, "CREATE TABLE 'VMRProfile.CloudLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
             "LOCATIONID INTEGER UNIQUE, PROVIDER INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, DIRECTORYPATH TEXT)");
    Exec(db, "CREATE TABLE 'VMRProfile.ProfileSchedule' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
             "SCHEDULEUID TEXT, SCHEDULEDATA TEXT)");
    Exec(db, "CREATE TABLE 'VMRProfile.MSPConfiguration' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
             "STOREID INTEGER, SERVERCONFIGURATION TEXT)");
    for (size_t i = schema ? 1 : 0; i < lines.size() && i < 256; ++i) {
        const std::string& line = lines[i];
        if (line.size() < 2 || line[1] != ' ')
            continue;
        const auto fields = Split(line.substr(2), '|');
        switch (line[0]) {
        case 'K': Insert(db, "VMRProfile.ProfileInfo", 2, fields, true); break;
        case 'S':
            if (old)
                Insert(db, "VMRProfile.StoreInfo", 5, fields, false);
            else
                Insert(db, "VMRProfile.StoreInfo_1", 6, fields, false);
            break;
        case 'L': Insert(db, "VMRProfile.StorageLocations", 7, fields, false); break;
        case 'D': Insert(db, "VMRProfile.DiskLocations", 2, fields, true); break;
        case 'F': Insert(db, "VMRProfile.FTPLocations", 5, fields, true); break;
        case 'C': Insert(db, "VMRProfile.CloudLocations", 4, fields, true); break;
        case 'H': Insert(db, "VMRProfile.ProfileSchedule", 2, fields, true); break;
        case 'M': Insert(db, "VMRProfile.MSPConfiguration", 2, fields, true); break;
        case 'Q': Insert(db, old ? "VMRProfile.FolderQueryStatus" : "VMRProfile.FolderQueryStatusV1", 2, fields, false); break;
        default: break;
        }
    }
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const fs::path folder = WorkFolder() / "Legacy.orvane";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    const fs::path file = folder / "profile.db";
    Build(file.string(), std::string(reinterpret_cast<const char*>(data), size));
    std::shared_ptr<VMRLegacyProfile> profile;
    try {
        profile = std::make_shared<VMRLegacyProfile>(u"Fuzz", "legacy-fuzz", DVPlatform::FromHostPath(file.string()), 0);
    } catch (const std::invalid_argument&) {
        return 0;  // a flag word that does not convert: the manager leaves such a profile unloaded
    }
    if (profile->LoadProfile() == 0) {
        profile->MakeSetupInfo();
        profile->GetFolderQueryStatuses();
    }
    profile->Terminate();
    return 0;
}
