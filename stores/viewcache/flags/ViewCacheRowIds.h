// Detail-table ROWIDs are never given twice. The contentless full-text tables (MessageContent,
// ContactContent, CalendarContent) cannot drop the words of a removed row, so an id taken again
// would make those words find the new item. The highest id a table has held is kept in the
// cache's preferences; new rows take explicit ids above it.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// Raises the kept mark to the table's present MAX(ROWID); called before rows are removed.
void RecordDetailRowIdHighWater(sqlite3* db, const std::string& table);
// The highest id the table holds or has held (0 for none).
int64_t GetDetailRowIdHighWater(sqlite3* db, const std::string& table);
// The ROWID the next row of the table is to take.
int64_t NextDetailRowId(sqlite3* db, const std::string& table);

}  // namespace DraveneMIMEEngineCommon
