#include "profiles/engine/ViewCacheHashIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "core/sqlite/SQLiteStatement.h"
#include "profiles/engine/BackupTrackId.h"
#include "stores/archive/ArchiveFormat.h"

namespace VMRAppCommon {

namespace {

constexpr size_t kHashIndexSuffixLength = 17;

const char* HashIndexTable(uint16_t itemType)
{
    switch (itemType) {
    case ArchivedStorage::Email:
        return "MessageDetailsV1";
    case ArchivedStorage::Contact:
        return "ContactDetailsV1";
    case ArchivedStorage::CalendarEvent:
        return "CalendarDetailsV1";
    default:
        return nullptr;
    }
}

// LIKE compares ASCII letters without regard to case; the suffixes are kept in lower case.
std::string LowerSuffix(const char* text)
{
    std::string suffix = text ? text : "";
    if (suffix.size() < kHashIndexSuffixLength)
        return {};
    suffix.erase(0, suffix.size() - kHashIndexSuffixLength);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix;
}

}  // namespace

std::optional<int64_t> ViewCacheHashIndex::Find(uint16_t itemType, uint64_t itemNumber)
{
    const char* table = HashIndexTable(itemType);
    if (!table || !database_)
        return std::nullopt;
    auto loaded = tables_.find(table);
    if (loaded == tables_.end()) {
        std::unordered_map<std::string, int64_t> hashes;
        const std::string sql =
            std::string("SELECT `ASSETHASH`, `BACKUPASSETTRACKID` FROM `") + table + "` ORDER BY ROWID;";
        auto rows = DraveneCommon::SQLitePrepare(database_, sql.c_str(), -1);
        while (rows && sqlite3_step(rows.get()) == SQLITE_ROW) {
            const std::string suffix =
                LowerSuffix(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 1)));
            if (!suffix.empty())
                hashes.emplace(suffix, sqlite3_column_int64(rows.get(), 0));
        }
        loaded = tables_.emplace(table, std::move(hashes)).first;
    }
    auto found = loaded->second.find(BackupTrackIdSuffix(itemNumber));
    if (found == loaded->second.end())
        return std::nullopt;
    return found->second;
}

}  // namespace VMRAppCommon
