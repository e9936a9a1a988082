// Keeps the statements one thread prepares on one connection for a run of like work (a re-index
// writes the same dozen statements for every item), so that each text is parsed once per run
// instead of once per use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/sqlite/SQLiteStatement.h"

namespace DraveneCommon {

// While a scope lives, SQLitePrepareStatement on its thread and connection hands out the statement
// kept for the same text, reset and with its bindings cleared, when no one holds it; a text whose
// statement is still held (a nested use) is prepared anew. A handed-out statement is reset when its
// last holder lets go, so no kept statement holds a read open between uses. Leaving the scope
// finalises what it kept (a statement still held is finalised by its last holder): end the scope
// before the connection closes. Scopes nest, in any order of ending; the innermost one for a
// connection is used.
class SQLiteStatementReuse {
public:
    explicit SQLiteStatementReuse(sqlite3* db);
    ~SQLiteStatementReuse();
    SQLiteStatementReuse(const SQLiteStatementReuse&) = delete;
    SQLiteStatementReuse& operator=(const SQLiteStatementReuse&) = delete;

    // The innermost scope of this thread for the connection, or null.
    static SQLiteStatementReuse* For(sqlite3* db);
    // The kept or a newly prepared statement for the text; the same codes as SQLitePrepareStatement.
    SQLiteStatement Prepare(const char* sql, int32_t length, int* result);
    // How many texts have a kept statement.
    size_t KeptCount() const { return kept_.size(); }

private:
    struct Kept;

    sqlite3* db_;
    SQLiteStatementReuse* outer_;
    std::unordered_map<std::string, std::shared_ptr<Kept>> kept_;
};

}  // namespace DraveneCommon
