// One row of the collection's item table in memory, and the reader that fills it from a row.
#pragma once

#include <cstdint>
#include <string>

#include "core/sqlite/SQLiteStatement.h"
#include "stores/archive/ArchiveFormat.h"

namespace DraveneMIMEEngineCommon {

// Where an item of the collection lies: its own cache store, the "tmp" folder a purge moves the
// cache's archives into, or a member location (its UUID text).
inline constexpr char kCacheLocationID[] = "00";
inline constexpr char kTempLocationID[] = "01";

struct ItemRecord {
    uint64_t ItemID = 0;
    uint32_t ItemHash = 0;
    uint32_t ItemType = 0;
    ArchivedStorage::ArchiveItemAddress ItemUUID;
    std::string LocationID;

    // sqlite3_exec row callback over an ItemRecord*: fills the fields by column name, skipping
    // NULL values; a later row overwrites an earlier one. Always 0 (go on).
    static int Read(void* record, int columns, char** values, char** names);
    // The same for the current row of a stepped statement.
    void ReadRow(const DraveneCommon::SQLiteStatement& statement);
};

// Steps the statement to its end, reading each row into the record (the last row wins). False
// when the statement is empty or a step fails.
bool ReadItemRecords(const DraveneCommon::SQLiteStatement& statement, ItemRecord& record);

}  // namespace DraveneMIMEEngineCommon
