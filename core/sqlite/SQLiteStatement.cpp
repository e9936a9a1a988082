/*
 * Wraps SQLite's prepare, bind, step and column calls around shared handles. Preparing goes first
 * to a reuse scope of this thread and connection, and otherwise makes a statement that its last
 * owner finalises. Binding and stepping check for an empty handle, while the column readers expect
 * a statement standing on a row.
 */
#include "core/sqlite/SQLiteStatement.h"

#include <limits>

#include "core/sqlite/SQLiteStatementReuse.h"

#include <sqlite3.h>

namespace DraveneCommon {

SQLiteStatement SQLitePrepareStatement(sqlite3* db, const char* sql, int32_t length, int* result)
{
    if (SQLiteStatementReuse* reuse = SQLiteStatementReuse::For(db))
        return reuse->Prepare(sql, length, result);
    sqlite3_stmt* raw = nullptr;
    const int code = db ? sqlite3_prepare_v2(db, sql, length, &raw, nullptr) : SQLITE_MISUSE;
    if (result)
        *result = code;
    // Blank or comment-only text gives SQLITE_OK with no statement, so the code alone does not
    // prove success; finalising null does nothing.
    if (code != SQLITE_OK || !raw) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return SQLiteStatement(raw, sqlite3_finalize);
}

int SQLiteBindText(SQLiteStatement statement, int index, const char* text, int32_t length)
{
    if (!statement)
        return SQLITE_MISUSE;
    return sqlite3_bind_text(statement.get(), index, text, length, SQLITE_TRANSIENT);
}

int SQLiteBindInt64(SQLiteStatement statement, int index, int64_t value)
{
    if (!statement)
        return SQLITE_MISUSE;
    return sqlite3_bind_int64(statement.get(), index, value);
}

int SQLiteStepToDone(SQLiteStatement statement)
{
    if (!statement)
        return SQLITE_ERROR;
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

int SQLiteStepInt64(SQLiteStatement statement, int64_t& value)
{
    if (!statement)
        return SQLITE_ERROR;
    const int result = sqlite3_step(statement.get());
    // Without a row, value keeps what the caller put there. After a row the statement stays on it
    // until it is reset, stepped again or finalised.
    if (result == SQLITE_ROW)
        SQLiteColumnInt64(statement, 0, value);
    return result;
}

void SQLiteColumnText(SQLiteStatement statement, int column, std::string& text)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
    if (!bytes) {
        text.clear();
        return;
    }
    // The byte count is asked after the text, since sqlite3_column_text may convert the value and
    // change its length. Using the count also keeps embedded NULs.
    text.assign(bytes, static_cast<size_t>(sqlite3_column_bytes(statement.get(), column)));
}

void SQLiteColumnInt64(SQLiteStatement statement, int column, int64_t& value)
{
    value = sqlite3_column_int64(statement.get(), column);
}

namespace SQLiteDetail {

int BindOne(const SQLiteStatement& statement, int index, std::string_view text)
{
    // A length that does not fit the 32-bit form is refused rather than cut short.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return SQLITE_TOOBIG;
    // A view with a null data pointer binds as NULL, whereas an empty string with a real pointer
    // binds as "".
    return SQLiteBindText(statement, index, text.data(), static_cast<int32_t>(text.size()));
}

void Reset(const SQLiteStatement& statement)
{
    // SQLite refuses to bind to a statement that has been stepped and not reset. Resetting keeps
    // earlier bindings, and its return code only repeats the last step's failure.
    sqlite3_reset(statement.get());
}

}  // namespace SQLiteDetail

}  // namespace DraveneCommon
