#include "profiles/legacy/LegacyProfileTables.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <exception>

#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/CloudDriveFactory.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "profiles/team/ProfileColumnTexts.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::ScheduleSpec;
using DraveneMIMEEngineCommon::StorageLocation;
using DraveneStringUtilities::UTF8ToWide;

const char* const kLegacyCreateProfileInfo =
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.ProfileInfo' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "KEY TEXT NOT NULL UNIQUE, VALUE TEXT NOT NULL)";
const char* const kLegacyCreateStoreInfo =
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.StoreInfo_1' (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "STORENAME TEXT NOT NULL, STOREUID TEXT NOT NULL, STORETYPE INTEGER NOT NULL, STOREROLE INTEGER, "
    "DEFAULTWINCODEPAGE INTEGER)";
const char* const kLegacyCreateLocationTables[7] = {
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.StorageLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, LOCATIONUID TEXT, TYPE INTEGER, STOREID INTEGER, MAXSIZE INTEGER, PRIORITY INTEGER, STATUS INTEGER)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.DiskLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, LOCATIONID INTEGER UNIQUE, DISKPATH TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.FTPLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, LOCATIONID INTEGER UNIQUE, HOST TEXT NOT NULL, PORT INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, "
    "DIRECTORYPATH TEXT)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.CloudLocations' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, LOCATIONID INTEGER UNIQUE, PROVIDER INTEGER NOT NULL, AUTHENTICATIONTOKEN TEXT, DIRECTORYPATH TEXT)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.MSPConfiguration' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, STOREID INTEGER, SERVERCONFIGURATION TEXT)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.ProfileSchedule' (ROWID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT "
    "UNIQUE, SCHEDULEUID TEXT, SCHEDULEDATA TEXT)",
    "CREATE TABLE IF NOT EXISTS 'VMRProfile.FolderQueryStatusV1' (FOLDERUID TEXT PRIMARY KEY UNIQUE, STATUS "
    "INTEGER)",
};

const char* const kLegacyDiskLocationsJoin =
    "SELECT sl.ROWID AS LOCATIONID, sl.LOCATIONUID, sl.STOREID, sl.MAXSIZE, sl.STATUS, dl.DISKPATH, sl.PRIORITY "
    "FROM 'VMRProfile.StorageLocations' AS sl, 'VMRProfile.DiskLocations' AS dl WHERE sl.TYPE = 0 AND "
    "dl.LOCATIONID = sl.ROWID";
const char* const kLegacyFTPLocationsJoin =
    "SELECT sl.ROWID AS LOCATIONID, sl.LOCATIONUID, sl.STOREID, sl.MAXSIZE, sl.STATUS, fl.HOST, fl.PORT, "
    "fl.AUTHENTICATIONTOKEN, fl.DIRECTORYPATH, sl.PRIORITY FROM 'VMRProfile.StorageLocations' AS sl JOIN "
    "'VMRProfile.FTPLocations' AS fl ON fl.LOCATIONID = sl.ROWID WHERE sl.TYPE = 1";
const char* const kLegacyCloudLocationsJoin =
    "SELECT sl.ROWID AS LOCATIONID, sl.LOCATIONUID, sl.STOREID, sl.MAXSIZE, sl.STATUS, cl.PROVIDER, "
    "cl.AUTHENTICATIONTOKEN, cl.DIRECTORYPATH, sl.PRIORITY FROM 'VMRProfile.StorageLocations' AS sl JOIN "
    "'VMRProfile.CloudLocations' AS cl ON cl.LOCATIONID = sl.ROWID WHERE sl.TYPE = 2";

namespace {

// One row as (name, value) pairs; a NULL value is a null pointer.
class RowView {
public:
    RowView(int columns, char** values, char** names) : columns_(columns), values_(values), names_(names) {}
    // The column's value; null for NULL or a missing column.
    const char* Get(const char* name) const
    {
        for (int i = 0; i < columns_; ++i)
            if (names_ != nullptr && names_[i] != nullptr && std::strcmp(names_[i], name) == 0)
                return values_ != nullptr ? values_[i] : nullptr;
        return nullptr;
    }

private:
    int columns_;
    char** values_;
    char** names_;
};

// A whole signed 64-bit decimal; an empty text does not convert.
bool ConvertInt64(const char* text, int64_t& value)
{
    return ReadWholeInt64(text, value);
}

bool ConvertInt32(const char* text, int32_t& value)
{
    const char* end = text + std::strlen(text);
    if (*text == '+' && end - text > 1 && text[1] != '-')
        ++text;
    int32_t parsed = 0;
    auto [next, error] = std::from_chars(text, end, parsed);
    if (error != std::errc() || next != end || next == text)
        return false;
    value = parsed;
    return true;
}

// MAXSIZE is read as a signed decimal; an unsigned one above the signed range, which the update
// writes for sizes past 2^63, is taken as well.
bool ConvertMaxSize(const char* text, uint64_t& value)
{
    int64_t signedValue = 0;
    if (ConvertInt64(text, signedValue)) {
        value = static_cast<uint64_t>(signedValue);
        return true;
    }
    const char* end = text + std::strlen(text);
    uint64_t parsed = 0;
    auto [next, error] = std::from_chars(text, end, parsed);
    if (error != std::errc() || next != end || next == text)
        return false;
    value = parsed;
    return true;
}

struct LocationColumns {
    int64_t storeId = 0;
    std::string locationUID;
    uint64_t maxSize = 0;
    int32_t priority = 0;
    int32_t status = 1;
};

// The columns every location join has. `onFailure` names the column that did not convert.
template <typename Failure>
LocationColumns ReadLocationColumns(const RowView& row, Failure onFailure)
{
    LocationColumns columns;
    if (const char* v = row.Get("STOREID"))
        columns.storeId = ReadPlainDecimal(v);
    if (const char* v = row.Get("LOCATIONID")) {
        int64_t unused = 0;
        if (!ConvertInt64(v, unused))
            onFailure("locationid");
    }
    if (const char* v = row.Get("LOCATIONUID"))
        columns.locationUID = v;
    if (const char* v = row.Get("MAXSIZE"); v != nullptr && !ConvertMaxSize(v, columns.maxSize)) {
        columns.maxSize = 0;
        onFailure("maxsize");
    }
    if (const char* v = row.Get("STATUS"); v != nullptr && !ConvertInt32(v, columns.status)) {
        columns.status = 1;
        onFailure("status");
    }
    if (const char* v = row.Get("PRIORITY"); v != nullptr && !ConvertInt32(v, columns.priority)) {
        columns.priority = 0;
        onFailure("priority");
    }
    return columns;
}

// Walks the store map in uid order for the store with that id.
void AppendToStore(LegacyProfileRows& rows, int64_t storeId, std::shared_ptr<StorageLocation> location)
{
    if (!location || rows.stores == nullptr)
        return;
    for (auto& [uid, store] : *rows.stores)
        if (store && store->rowId == storeId) {
            store->locations.push_back(std::move(location));
            return;
        }
}

template <typename Body>
int GuardedRow(const char* reader, Body body)
{
    try {
        body();
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: %s: %s\n", reader, error.what());
    }
    return 0;
}

}  // namespace

int LegacyStoreInfoReadingCallback(void* context, int columns, char** values, char** names)
{
    return GuardedRow("StoreInfoReadingCallback", [&] {
        auto& rows = *static_cast<LegacyProfileRows*>(context);
        const RowView row(columns, values, names);
        auto store = std::make_shared<StoreInfo>();
        if (const char* v = row.Get("ROWID"); v != nullptr && !ConvertInt64(v, store->rowId)) {
            store->rowId = -1;
            DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: On storeid in StoreInfoReadingCallback\n");
        }
        if (const char* v = row.Get("STORENAME"))
            store->storeName = UTF8ToWide(v);
        if (const char* v = row.Get("STOREUID"))
            store->storeUID = v;
        if (const char* v = row.Get("STORETYPE"))
            store->storeType = CurrentLegacyType(static_cast<int32_t>(ReadPlainDecimal(v)));
        if (const char* v = row.Get("STOREROLE"))
            store->storeRole = static_cast<int32_t>(ReadPlainDecimal(v));
        if (const char* v = row.Get("DEFAULTWINCODEPAGE"))
            store->codePage = static_cast<int32_t>(ReadPlainDecimal(v));
        if (rows.stores != nullptr)
            (*rows.stores)[store->storeUID] = store;
    });
}

int LegacyDiskLocationReadingCallback(void* context, int columns, char** values, char** names)
{
    return GuardedRow("DiskLocationReadingCallback", [&] {
        auto& rows = *static_cast<LegacyProfileRows*>(context);
        const RowView row(columns, values, names);
        const LocationColumns common = ReadLocationColumns(row, [](const char* column) {
            if (std::strcmp(column, "maxsize") == 0)
                DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: On maxsize in DiskLocationReadingCallback\n");
            else
                DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: On %s in DiskLocationReadingCallback\n",
                       column);
        });
        const char* path = row.Get("DISKPATH");
        auto location = DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            UTF8ToWide(path != nullptr ? path : ""), common.maxSize, common.priority, common.status,
            common.locationUID, 0);
        AppendToStore(rows, common.storeId, std::move(location));
    });
}

int LegacyFTPLocationReadingCallback(void* context, int columns, char** values, char** names)
{
    return GuardedRow("FTPLocationReadingCallback", [&] {
        auto& rows = *static_cast<LegacyProfileRows*>(context);
        const RowView row(columns, values, names);
        bool failed = false;
        const LocationColumns common = ReadLocationColumns(row, [&](const char*) { failed = true; });
        int32_t port = 0;
        if (const char* v = row.Get("PORT"); v != nullptr && !ConvertInt32(v, port)) {
            port = 0;
            failed = true;
        }
        if (failed)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: in FTPLocationReadingCallback\n");
        const char* host = row.Get("HOST");
        const char* token = row.Get("AUTHENTICATIONTOKEN");
        const char* folder = row.Get("DIRECTORYPATH");
        // Earlier programs kept no connection kind: their FTP locations are plain FTP.
        auto location = DraveneMIMEEngineCommon::MakeFTPStorageLocation(
            host != nullptr ? host : "", port, 0, token != nullptr ? token : "",
            UTF8ToWide(folder != nullptr ? folder : ""), common.maxSize, common.priority, common.status,
            common.locationUID, 0);
        AppendToStore(rows, common.storeId, std::move(location));
    });
}

int LegacyCloudLocationReadingCallback(void* context, int columns, char** values, char** names)
{
    return GuardedRow("CloudLocationReadingCallback", [&] {
        auto& rows = *static_cast<LegacyProfileRows*>(context);
        const RowView row(columns, values, names);
        bool failed = false;
        const LocationColumns common = ReadLocationColumns(row, [&](const char*) { failed = true; });
        int32_t provider = 0;
        if (const char* v = row.Get("PROVIDER"); v != nullptr && !ConvertInt32(v, provider)) {
            provider = 0;
            failed = true;
        }
        if (failed)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: BadCast: in CloudLocationReadingCallback\n");
        if (provider < 1 || provider > 4)
            return;
        const char* token = row.Get("AUTHENTICATIONTOKEN");
        const char* folder = row.Get("DIRECTORYPATH");
        auto location = DraveneMIMEEngineCommon::CreateCloudDrive(
            provider, token != nullptr ? token : "", UTF8ToWide(folder != nullptr ? folder : ""), common.maxSize,
            common.priority, common.status, common.locationUID, 0);
        AppendToStore(rows, common.storeId, std::move(location));
    });
}

int LegacyProfileScheduleReadingCallback(void* context, int columns, char** values, char** names)
{
    return GuardedRow("ProfileScheduleReadingCallback", [&] {
        auto& rows = *static_cast<LegacyProfileRows*>(context);
        const RowView row(columns, values, names);
        ScheduleSpec spec;
        if (const char* v = row.Get("SCHEDULEDATA"))
            spec = DraveneMIMEEngineCommon::ParseScheduleSpec(v);
        const char* uid = row.Get("SCHEDULEUID");
        spec.id = uid != nullptr ? uid : "";
        if (rows.schedules != nullptr)
            rows.schedules->push_back(spec);
    });
}

int LegacyMSPConfigurationReadingCallback(void* context, int columns, char** values, char** names)
{
    return GuardedRow("MSPConfigurationReadingCallback", [&] {
        auto& rows = *static_cast<LegacyProfileRows*>(context);
        const RowView row(columns, values, names);
        int64_t storeId = 0;
        if (const char* v = row.Get("STOREID"))
            storeId = ReadPlainDecimal(v);
        const char* xml = row.Get("SERVERCONFIGURATION");
        auto configuration = ParseServerConfiguration(xml != nullptr ? xml : "");
        if (!configuration || rows.stores == nullptr)
            return;
        if (configuration->ServerType == 41)
            configuration->ServerType = 44;
        for (auto& [uid, store] : *rows.stores)
            if (store && store->rowId == storeId) {
                store->locations.assign(1, configuration);
                return;
            }
    });
}

bool LegacyTableExists(sqlite3* db, const char* table)
{
    int64_t count = 0;
    DraveneCommon::SQLiteStepInt64(
        DraveneCommon::SQLitePrepare(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1", -1,
                                     std::string(table)),
        count);
    return count > 0;
}

bool ReadLegacyProfileValue(sqlite3* db, const char* key, std::string& value)
{
    auto select = DraveneCommon::SQLitePrepare(db, "SELECT VALUE FROM 'VMRProfile.ProfileInfo' WHERE KEY=?1", -1,
                                               std::string(key));
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW)
        return false;
    DraveneCommon::SQLiteColumnText(select, 0, value);
    return true;
}

void WriteLegacyProfileValue(sqlite3* db, const char* key, const std::string& value)
{
    DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
        db, "INSERT OR REPLACE INTO 'VMRProfile.ProfileInfo' VALUES(NULL, ?1, ?2)", -1, std::string(key), value));
}

void UpdateOrInsertLegacyProfileValue(sqlite3* db, const char* key, const std::string& value)
{
    int64_t count = 0;
    DraveneCommon::SQLiteStepInt64(
        DraveneCommon::SQLitePrepare(db, "SELECT count(*) FROM 'VMRProfile.ProfileInfo' WHERE KEY=?1", -1,
                                     std::string(key)),
        count);
    if (count > 0)
        DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
            db, "UPDATE 'VMRProfile.ProfileInfo' SET VALUE=?1 WHERE KEY=?2", -1, value, std::string(key)));
    else
        DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(
            db, "INSERT INTO 'VMRProfile.ProfileInfo' VALUES(NULL, ?1, ?2)", -1, std::string(key), value));
}

}  // namespace VMRAppCommon
