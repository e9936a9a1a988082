// Opening a database the way every database of the program is opened.
#pragma once

#include <string>

struct sqlite3;

namespace DraveneCommon {

// How long a statement waits for another connection's lock before SQLITE_BUSY.
constexpr int kSQLiteBusyTimeoutMs = 10000;

// Full-mutex flags added to the given ones (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE when 0),
// the ICU functions and the FTS tokenizer "icu" registered,
// and the busy time-out set. utf8Path is a host path. On failure *db is null and the handle that
// SQLite may have made is closed. Returns SQLite's code.
int SQLiteOpenDatabase(const std::string& utf8Path, int flags, sqlite3** db);

// For connections opened elsewhere.
int SQLiteSetBusyTimeout(sqlite3* db, int milliseconds = kSQLiteBusyTimeoutMs);

}  // namespace DraveneCommon
