// sqlite3_exec with retries on a locked table, and the row callbacks used with sqlite3_exec.
#pragma once

#include <functional>
#include <string>

struct sqlite3;

namespace DraveneCommon {

// Runs the SQL; while the result is SQLITE_LOCKED (a table that an unfinished statement of the
// same connection still uses) it waits 250 ms and runs it again, without limit. Every
// kLockedRetryLogInterval retries it writes an error line, so a hang shows in the log.
// SQLITE_BUSY is not retried here (the connection's busy time-out handles other processes).
int SQLiteExecRetryBusy(sqlite3* db, const std::string& sql);

constexpr int kLockedRetryLogInterval = 40;

// The same loop with the wait between attempts given by the caller.
int SQLiteExecRetryLocked(sqlite3* db, const std::string& sql, const std::function<void()>& waitBetweenAttempts);

// Callbacks for sqlite3_exec. Each returns 0 so that SQLite goes on with the next row.
// int64_t*: a row of exactly one non-NULL column stores atoll of it (later rows overwrite).
int SQLiteExecReadInt64(void* context, int columns, char** values, char** names);
// std::string*: a row of exactly one non-NULL column appends its text.
int SQLiteExecAppendText(void* context, int columns, char** values, char** names);
// std::vector<int64_t>*: appends atoll of every non-NULL column.
int SQLiteExecCollectInt64(void* context, int columns, char** values, char** names);
// std::vector<std::string>*: a row of exactly one non-NULL column appends its text.
int SQLiteExecCollectText(void* context, int columns, char** values, char** names);

}  // namespace DraveneCommon
