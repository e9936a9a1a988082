// A view cache (or a preview cache, an outside file) whose detail rows come from the input, searched
// for one item's record as a rebuild does; and the backup track id texts read from the same rows.
//
// Layout: lines. The first line is the item number (decimal). Every other line is one row,
// fields split by "|": the table (a digit picks one of the six detail tables, or "F" a folder
// row), then ASSETHASH, BACKUPASSETTRACKID, SIZE, the identity column, FOLDERID and
// SOURCEASSETTRACKID; a folder row gives its ROWID and FOLDERUID. "NULL" stores a NULL, and the
// numeric columns keep text that is no number as text.
//
// Checked: a track id text that parses gives back the same text for its number and type, and a
// found record refers only to folder rows that exist.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "profiles/engine/BackupTrackId.h"
#include "profiles/engine/ViewCacheItemRecord.h"

using namespace VMRAppCommon;

namespace {

const char* const kTables[] = {"MessageDetailsV1", "ContactDetailsV1", "CalendarDetailsV1",
                               "MessageDetails",   "ContactDetails",   "CalendarDetails"};
const char* const kIdentity[] = {"MESSAGEID", "CONTACTUID", "EVENTUID", "MESSAGEID", "CONTACTUID", "EVENTUID"};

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

void Bind(sqlite3_stmt* statement, int index, const std::vector<std::string>& fields, size_t field)
{
    if (field >= fields.size() || fields[field] == "NULL")
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(statement, index, fields[field].data(), static_cast<int>(fields[field].size()),
                          SQLITE_TRANSIENT);
}

void CheckTrackIdText(const std::string& text)
{
    TrackIdBytes bytes {};
    if (!ParseBackupTrackId(text, bytes))
        return;
    const uint64_t number = TrackIdItemNumber(bytes);
    const uint16_t type = TrackIdItemType(bytes);
    TrackIdBytes again {};
    if (!ParseBackupTrackId(BackupTrackIdText(number, type), again) || TrackIdItemNumber(again) != number ||
        TrackIdItemType(again) != type)
        std::abort();
    const std::string suffix = BackupTrackIdSuffix(number);
    const std::string full = BackupTrackIdText(number, type);
    if (full.size() < suffix.size() || full.compare(full.size() - suffix.size(), suffix.size(), suffix) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::vector<std::string> lines = Split(std::string(reinterpret_cast<const char*>(data), size), '\n');
    uint64_t itemNumber = 0;
    for (char c : lines[0]) {
        if (c < '0' || c > '9')
            break;
        itemNumber = itemNumber * 10 + static_cast<uint64_t>(c - '0');
    }
    CheckTrackIdText(lines[0]);

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    std::string schema = "CREATE TABLE `FoldersV1` (`FOLDERUID` TEXT);";
    for (size_t t = 0; t < 6; ++t)
        schema += std::string("CREATE TABLE `") + kTables[t] +
                  "` (`ASSETHASH` INTEGER, `BACKUPASSETTRACKID` TEXT, `SIZE` INTEGER, `" + kIdentity[t] +
                  "` TEXT, `FOLDERID` INTEGER, `SOURCEASSETTRACKID` TEXT);";
    sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
    std::set<int64_t> folderRows;
    for (size_t i = 1; i < lines.size() && i < 256; ++i) {
        const auto fields = Split(lines[i], '|');
        if (fields[0].empty())
            continue;
        sqlite3_stmt* statement = nullptr;
        if (fields[0] == "F") {
            if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO `FoldersV1` (ROWID, `FOLDERUID`) VALUES (?1, ?2);", -1,
                                   &statement, nullptr) != SQLITE_OK)
                continue;
            Bind(statement, 1, fields, 1);
            Bind(statement, 2, fields, 2);
        } else {
            const size_t table = static_cast<unsigned char>(fields[0][0]) % 6;
            const std::string sql = std::string("INSERT INTO `") + kTables[table] + "` VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
                continue;
            for (int column = 1; column <= 6; ++column)
                Bind(statement, column, fields, static_cast<size_t>(column));
            if (fields.size() > 2)
                CheckTrackIdText(fields[2]);
        }
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_stmt* folders = nullptr;
    std::set<std::string> folderUIDs;
    if (sqlite3_prepare_v2(db, "SELECT `FOLDERUID` FROM `FoldersV1`;", -1, &folders, nullptr) == SQLITE_OK) {
        while (sqlite3_step(folders) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(folders, 0);
            folderUIDs.insert(text ? std::string(reinterpret_cast<const char*>(text),
                                                 static_cast<size_t>(sqlite3_column_bytes(folders, 0)))
                                   : std::string());
        }
    }
    sqlite3_finalize(folders);

    ViewCacheItemRecord record;
    if (FindItemRecordInViewCache(db, itemNumber, record)) {
        for (const auto& [source, folderUID] : record.sourceRefs) {
            if (!folderUIDs.count(folderUID))
                std::abort();
        }
    }
    NormalizedIdentity(lines.back());
    sqlite3_close(db);
    return 0;
}
