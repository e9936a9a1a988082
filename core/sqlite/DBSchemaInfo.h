// The schema version that each database records in its DBSchemaInfo table.
#pragma once

#include <cstdint>

struct sqlite3;

namespace DraveneCommon {

// The database version this build writes.
constexpr int32_t kDBSchemaVersion = 220530;

// Creates the table when missing and records kDBSchemaVersion. Errors are left to the reader.
void WriteDBSchemaVersion(sqlite3* db);

// -1 when no version is recorded (no table, no row, blank value); 0, with an error line in the
// log, when the value is not a 32-bit decimal number.
int32_t ReadDBSchemaVersion(sqlite3* db);

}  // namespace DraveneCommon
