// An anonymous savepoint that also holds the connection's own mutex for its whole life, so no
// other thread's statements interleave with the transaction. End it on the thread that made it.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_mutex;

namespace DraveneCommon {

class SQLiteLockedSavepoint {
public:
    // Enters the connection mutex; when enabled also opens a savepoint named by a new UUID.
    // The mutex is held even when the SAVEPOINT failed: IsActive() tells whether it opened.
    SQLiteLockedSavepoint(sqlite3* db, bool enabled);
    // End(false): work not ended with End(true) is rolled back.
    ~SQLiteLockedSavepoint();
    SQLiteLockedSavepoint(const SQLiteLockedSavepoint&) = delete;
    SQLiteLockedSavepoint& operator=(const SQLiteLockedSavepoint&) = delete;

    bool IsActive() const { return active_; }

    // Commits (or rolls back) and leaves the mutex. Returns 0, or the code of the statement that
    // failed; a commit that failed has been rolled back, so the caller knows the work is not
    // stored. With no savepoint open (disabled, failed, or already ended) it returns 0.
    int End(bool commit);

private:
    sqlite3* db_;
    sqlite3_mutex* mutex_ = nullptr;
    std::string name_;
    bool active_ = false;
    bool outermost_ = false;
};

}  // namespace DraveneCommon
