// Owning statement handles and the helpers that prepare, bind, step and read them. The helpers
// return SQLite's own result codes and never throw.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace DraveneCommon {

// Finalised when the last owner lets go. Empty means that preparing failed.
using SQLiteStatement = std::shared_ptr<sqlite3_stmt>;

// sqlite3_prepare_v2; empty on failure or when the text holds no statement. *result receives the
// code when asked.
SQLiteStatement SQLitePrepareStatement(sqlite3* db, const char* sql, int32_t length, int* result = nullptr);

// Text is copied by SQLite (SQLITE_TRANSIENT), so temporaries may be passed.
int SQLiteBindText(SQLiteStatement statement, int index, const char* text, int32_t length);
int SQLiteBindInt64(SQLiteStatement statement, int index, int64_t value);

// Steps while rows come; 0 when it ends with SQLITE_DONE, the last code otherwise, 1 for an empty
// handle.
int SQLiteStepToDone(SQLiteStatement statement);
// Steps once; on a row reads column 0. Returns the step's code, 1 for an empty handle.
int SQLiteStepInt64(SQLiteStatement statement, int64_t& value);

// NULL reads as "".
void SQLiteColumnText(SQLiteStatement statement, int column, std::string& text);
void SQLiteColumnInt64(SQLiteStatement statement, int column, int64_t& value);

namespace SQLiteDetail {

int BindOne(const SQLiteStatement& statement, int index, std::string_view text);
void Reset(const SQLiteStatement& statement);

template <std::integral Integer>
int BindOne(const SQLiteStatement& statement, int index, Integer value)
{
    return SQLiteBindInt64(statement, index, static_cast<int64_t>(value));
}

}  // namespace SQLiteDetail

// Binds the values at firstIndex, firstIndex + 1, ...: strings as text, integers as 64-bit. Stops
// at the first code that is not 0 and returns it; 0 when all are bound.
template <typename... Values>
int SQLiteBindValues(SQLiteStatement statement, int firstIndex, const Values&... values)
{
    int result = 0;
    int index = firstIndex;
    ((result = (result == 0 ? SQLiteDetail::BindOne(statement, index++, values) : result)), ...);
    return result;
}

// Prepares, resets and binds the values from index 1; empty on any failure.
template <typename... Values>
SQLiteStatement SQLitePrepare(sqlite3* db, const char* sql, int32_t length, const Values&... values)
{
    SQLiteStatement statement = SQLitePrepareStatement(db, sql, length);
    if (!statement)
        return statement;
    SQLiteDetail::Reset(statement);
    if (SQLiteBindValues(statement, 1, values...) != 0)
        return nullptr;
    return statement;
}

}  // namespace DraveneCommon
