#include "profiles/engine/ViewCacheItemRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <sstream>

#include <pugixml.hpp>

#include "core/sqlite/SQLiteStatement.h"
#include "platform/HostPath.h"
#include "search/FinderRowFetch.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;

namespace {

constexpr char kPreviewCachePrefix[] = "orvane.previewcache.";

struct RecordDetailTable {
    const char* name;
    // The content kind the row loader takes: 4 e-mail, 2 contact, 1 calendar event.
    int32_t kind;
    const char* identityColumn;
};

constexpr RecordDetailTable kRecordDetailTables[] = {
    {"MessageDetailsV1", 4, "MESSAGEID"}, {"ContactDetailsV1", 2, "CONTACTUID"},
    {"CalendarDetailsV1", 1, "EVENTUID"}, {"MessageDetails", 4, "MESSAGEID"},
    {"ContactDetails", 2, "CONTACTUID"},  {"CalendarDetails", 1, "EVENTUID"},
};

std::string RecordColumnText(const SQLiteStatement& statement, int column)
{
    std::string text;
    DraveneCommon::SQLiteColumnText(statement, column, text);
    return text;
}

bool RecordIsNull(const SQLiteStatement& statement, int column)
{
    return sqlite3_column_type(statement.get(), column) == SQLITE_NULL;
}

// FOLDERUID of a folder row id, from the current folder table or else the older one. FOLDERID is
// bound, never spliced: a preview cache is an outside file.
bool FolderUIDOfRow(sqlite3* database, int64_t folderRowId, std::string& folderUID)
{
    for (const char* sql : {"SELECT `FOLDERUID` FROM `FoldersV1` WHERE ROWID = ?1;",
                            "SELECT `FOLDERUID` FROM `Folders` WHERE ROWID = ?1;"}) {
        auto statement = SQLitePrepare(database, sql, -1, folderRowId);
        if (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            folderUID = RecordColumnText(statement, 0);
            return true;
        }
    }
    return false;
}

struct OwnRow {
    int64_t hash = 0;
    int64_t rowId = 0;
    std::string trackIdText;
    int64_t size = -1;
    std::string identity;
};

bool ReadOwnRow(sqlite3* database, const RecordDetailTable& table, const std::string& pattern, OwnRow& row)
{
    const std::string sql = std::string("SELECT `ASSETHASH`, `BACKUPASSETTRACKID`, `ROWID` FROM `") + table.name +
                            "` WHERE `BACKUPASSETTRACKID` LIKE ?1;";
    auto statement = SQLitePrepare(database, sql.c_str(), -1, pattern);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    DraveneCommon::SQLiteColumnInt64(statement, 0, row.hash);
    row.trackIdText = RecordColumnText(statement, 1);
    DraveneCommon::SQLiteColumnInt64(statement, 2, row.rowId);
    const std::string extra = std::string("SELECT `SIZE`, `") + table.identityColumn + "` FROM `" + table.name +
                              "` WHERE ROWID = ?1;";
    auto details = SQLitePrepare(database, extra.c_str(), -1, row.rowId);
    if (details && sqlite3_step(details.get()) == SQLITE_ROW) {
        if (!RecordIsNull(details, 0))
            DraveneCommon::SQLiteColumnInt64(details, 0, row.size);
        row.identity = NormalizedIdentity(RecordColumnText(details, 1));
    }
    return true;
}

}  // namespace

std::string NormalizedIdentity(const std::string& text)
{
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    std::string identity = text;
    identity.erase(identity.begin(), std::find_if_not(identity.begin(), identity.end(), blank));
    identity.erase(std::find_if_not(identity.rbegin(), identity.rend(), blank).base(), identity.end());
    if (identity.size() >= 2 && identity.front() == '<' && identity.back() == '>')
        identity = identity.substr(1, identity.size() - 2);
    return identity;
}

bool FindItemRecordInViewCache(sqlite3* database, uint64_t itemNumber, ViewCacheItemRecord& record)
{
    if (!database)
        return false;
    const std::string pattern = BackupTrackIdPattern(itemNumber);
    for (const RecordDetailTable& table : kRecordDetailTables) {
        OwnRow own;
        if (!ReadOwnRow(database, table, pattern, own))
            continue;
        TrackIdBytes ownId {};
        if (!ParseBackupTrackId(own.trackIdText, ownId))
            continue;
        const std::string withDetails = std::string("SELECT `FOLDERID`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID`, "
                                                    "`SIZE`, `") +
                                        table.identityColumn + "` FROM `" + table.name + "` WHERE `ASSETHASH` = ?1;";
        const std::string plain = std::string("SELECT `FOLDERID`, `SOURCEASSETTRACKID`, `BACKUPASSETTRACKID` FROM `") +
                                  table.name + "` WHERE `ASSETHASH` = ?1;";
        SQLiteStatement rows = SQLitePrepare(database, withDetails.c_str(), -1, own.hash);
        const bool detailed = rows != nullptr;
        if (!rows)
            rows = SQLitePrepare(database, plain.c_str(), -1, own.hash);
        if (!rows)
            continue;
        bool first = true;
        while (sqlite3_step(rows.get()) == SQLITE_ROW) {
            if (first) {
                record.trackId = ownId;
                record.size = own.size;
                record.identity = own.identity;
                record.hash = own.hash;
                first = false;
            }
            if (record.description.empty()) {
                if (auto row = DraveneMIMEEngineCommon::FetchViewCacheRow(database, table.kind, own.rowId))
                    record.description = row->GetDisplayText();
            }
            TrackIdBytes rowId {};
            const bool parsed = ParseBackupTrackId(RecordColumnText(rows, 2), rowId);
            const bool isOwn = parsed && rowId == ownId;
            // Another row of the same 32-bit hash is another copy of this content only when its
            // size and identity agree as well.
            if (!isOwn && detailed) {
                if (own.size >= 0 && !RecordIsNull(rows, 3) && sqlite3_column_int64(rows.get(), 3) != own.size)
                    continue;
                const std::string identity = NormalizedIdentity(RecordColumnText(rows, 4));
                if (!own.identity.empty() && !identity.empty() && identity != own.identity)
                    continue;
            }
            // A folder row id is an integer; anything else (NULL, text from an outside file) names
            // no folder.
            if (sqlite3_column_type(rows.get(), 0) != SQLITE_INTEGER)
                continue;
            std::string folderUID;
            if (!FolderUIDOfRow(database, sqlite3_column_int64(rows.get(), 0), folderUID))
                continue;
            record.sourceRefs.emplace_back(RecordColumnText(rows, 1), folderUID);
            if (isOwn)
                record.folderUID = folderUID;
            else if (parsed)
                record.duplicates.push_back(rowId);
        }
    }
    return !record.sourceRefs.empty();
}

bool FindItemRecord(const std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>& viewCache,
                    uint64_t itemNumber, ViewCacheItemRecord& record)
{
    if (!viewCache)
        return false;
    {
        std::lock_guard<std::recursive_timed_mutex> hold(viewCache->GetViewCacheLock());
        if (FindItemRecordInViewCache(viewCache->GetCacheDatabase(), itemNumber, record))
            return true;
    }
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::path(DVPlatform::ToHostPath(viewCache->GetStorePath())).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.rfind(kPreviewCachePrefix, 0) != 0)
            continue;
        sqlite3* preview = nullptr;
        if (sqlite3_open_v2(entry.path().string().c_str(), &preview, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(preview);
            continue;
        }
        const bool found = FindItemRecordInViewCache(preview, itemNumber, record);
        sqlite3_close(preview);
        if (found)
            return true;
    }
    return false;
}

ArchivedStorage::PropertyMap MakeSourceRecordProperties(const std::string& sourceTrackId, bool recreatedFromCache)
{
    pugi::xml_document document;
    document.append_child("Source").append_child("AssetTrackID").text().set(sourceTrackId.c_str());
    if (recreatedFromCache)
        document.append_child("Backup").append_child("RecreatedFromCache").text().set("true");
    std::ostringstream text;
    document.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::string bytes = text.str();
    return {{1, std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end())}};
}

}  // namespace VMRAppCommon
