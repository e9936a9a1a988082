/*
 * Turns rows of the item table into ItemRecord values. ReadItemRecords steps a statement, ReadRow
 * repacks its current row as the arrays sqlite3_exec would pass, and Read assigns the values by
 * column name, so a SELECT may list its columns in any order and unknown names are passed over.
 */
#include "stores/archive/ArchiveCollectionItemRecord.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::LogError;

int ItemRecord::Read(void* context, int columns, char** values, char** names)
{
    auto* record = static_cast<ItemRecord*>(context);
    for (int i = 0; i < columns; ++i) {
        if (!values[i] || !names[i])
            continue;
        const char* name = names[i];
        if (std::strcmp(name, "ItemID") == 0) {
            // SQLite integers are signed 64-bit, so the text is read as signed and then cast: "-1"
            // becomes the largest uint64_t.
            record->ItemID = static_cast<uint64_t>(std::strtoll(values[i], nullptr, 10));
        } else if (std::strcmp(name, "LocationID") == 0) {
            record->LocationID = values[i];
        } else if (std::strcmp(name, "ItemUUID") == 0) {
            if (!ArchivedStorage::ParseAddressText(values[i], record->ItemUUID))
                DV_LOG(LogError, "%s ERROR: BadCast: Reading uuid in ItemRecord::Read\n");
        } else if (std::strcmp(name, "ItemHash") == 0) {
            record->ItemHash = static_cast<uint32_t>(std::strtoll(values[i], nullptr, 10));
        } else if (std::strcmp(name, "ItemType") == 0) {
            record->ItemType = static_cast<uint32_t>(std::strtoll(values[i], nullptr, 10));
        }
    }
    return 0;
}

void ItemRecord::ReadRow(const DraveneCommon::SQLiteStatement& statement)
{
    sqlite3_stmt* row = statement.get();
    const int columns = sqlite3_column_count(row);
    std::vector<char*> values(columns), names(columns);
    for (int i = 0; i < columns; ++i) {
        // The text belongs to the statement and lasts only until its next step; Read copies what
        // it needs before that.
        values[i] = const_cast<char*>(reinterpret_cast<const char*>(sqlite3_column_text(row, i)));
        names[i] = const_cast<char*>(sqlite3_column_name(row, i));
    }
    Read(this, columns, values.data(), names.data());
}

bool ReadItemRecords(const DraveneCommon::SQLiteStatement& statement, ItemRecord& record)
{
    if (!statement)
        return false;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        record.ReadRow(statement);
    // No matching row also ends in SQLITE_DONE: the result is true and the record is left as it
    // was, so its fields must tell the caller.
    return step == SQLITE_DONE;
}

}  // namespace DraveneMIMEEngineCommon
