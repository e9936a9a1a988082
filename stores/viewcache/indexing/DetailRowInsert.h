// The step of an insert whose new row id the caller needs.
#pragma once

#include <cstdint>

#include "core/sqlite/SQLiteStatement.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// Steps the prepared insert while holding the connection's mutex and reads the last inserted row
// id before letting go. 0 for an empty statement or a step that does not complete.
int64_t StepAndReadRowId(sqlite3* db, const DraveneCommon::SQLiteStatement& statement);

}  // namespace DraveneMIMEEngineCommon
