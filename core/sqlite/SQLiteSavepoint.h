// A named savepoint for the lifetime of the guard: destruction commits (keep on exit) or rolls
// back. Multi-statement updates of one database run inside one.
#pragma once

#include <string>

struct sqlite3;

namespace DraveneCommon {

class SQLiteSavepoint {
public:
    // Opens "SAVEPOINT '<name>'" when db is given. A name holding a quote or backtick is refused,
    // and a guard whose SAVEPOINT failed holds nothing: IsOpen() tells the caller.
    SQLiteSavepoint(sqlite3* db, std::string name, bool keepOnExit);
    // Rolls back first unless keep on exit, then releases. A commit that fails is logged and
    // rolled back, so the connection is never left inside the savepoint's transaction.
    ~SQLiteSavepoint();
    SQLiteSavepoint(SQLiteSavepoint&& other) noexcept;
    SQLiteSavepoint(const SQLiteSavepoint&) = delete;
    SQLiteSavepoint& operator=(const SQLiteSavepoint&) = delete;
    SQLiteSavepoint& operator=(SQLiteSavepoint&&) = delete;

    bool IsOpen() const { return db_ != nullptr; }
    // The code of the SAVEPOINT statement (SQLITE_MISUSE for no connection or a refused name).
    int OpenResult() const { return openResult_; }

    // Commits the work since the savepoint (unless an outer transaction holds it). 0 on success;
    // on failure the savepoint stays open, so the caller may try again or let the destructor
    // finish it. SQLITE_MISUSE when no savepoint is held.
    int Release();

    const std::string& Name() const { return name_; }

private:
    sqlite3* db_ = nullptr;
    std::string name_;
    bool keepOnExit_;
    int openResult_;
    // True when the savepoint began the connection's transaction.
    bool outermost_ = false;
};

}  // namespace DraveneCommon
