// Row write-backs that a walk makes one item at a time, committed in groups: with a rollback
// journal and full synchronisation a commit per item waits for the disk several times, which
// made a large first backup spend most of its time on commits. The items of the open group live
// in memory until the group is full or Flush is called; one savepoint then writes them all.
//
// Whoever reads or changes the rows the group writes must Flush first: a group written late
// would put back states that are older than what was written in between. A process that dies
// loses at most the open group, whose rows keep their former state (their items are offered
// again; nothing is skipped).
//
// Add and Flush take the group's lock and then the connection's mutex: a thread that already
// holds the connection's mutex (inside a SQLiteLockedSavepoint) must not call them.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "core/sqlite/SQLiteLockedSavepoint.h"

namespace DraveneCommon {

template <typename Item>
class SQLiteWriteGroup {
public:
    // Writes one group's items on the connection; runs inside the group's savepoint.
    using Writer = std::function<void(sqlite3*, const std::vector<Item>&)>;
    static constexpr size_t kDefaultSize = 256;

    explicit SQLiteWriteGroup(Writer writer, size_t size = kDefaultSize)
        : writer_(std::move(writer)), size_(size == 0 ? 1 : size)
    {
    }
    SQLiteWriteGroup(const SQLiteWriteGroup&) = delete;
    SQLiteWriteGroup& operator=(const SQLiteWriteGroup&) = delete;

    // Adds one item; a group that is full then is written at once. Returns Flush's code, or 0.
    int Add(sqlite3* db, Item item)
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.push_back(std::move(item));
        return pending_.size() >= size_ ? FlushLocked(db) : SQLITE_OK;
    }

    // Writes the open group in one savepoint, holding the connection's mutex. 0, or the code of
    // the commit that failed: the group's rows are then as they were before it. Without a
    // connection (it was closed) the group is dropped and SQLITE_MISUSE returned.
    int Flush(sqlite3* db)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return FlushLocked(db);
    }

    // Forgets the open group without writing it.
    void Discard()
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.clear();
    }

    size_t Pending() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return pending_.size();
    }

    size_t GroupSize() const { return size_; }

private:
    int FlushLocked(sqlite3* db)
    {
        if (pending_.empty())
            return SQLITE_OK;
        // Taken out first: a writer that throws leaves no group behind to be written twice.
        std::vector<Item> group;
        group.swap(pending_);
        if (!db)
            return SQLITE_MISUSE;
        SQLiteLockedSavepoint savepoint(db, true);
        writer_(db, group);
        return savepoint.End(true);
    }

    Writer writer_;
    size_t size_;
    mutable std::mutex lock_;
    std::vector<Item> pending_;
};

}  // namespace DraveneCommon
