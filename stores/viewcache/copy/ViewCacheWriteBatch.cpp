/*
 * Groups many item writes into one SQLite savepoint and ties its commit to the archives' push
 * groups. Begin opens the savepoint, JoinPushGroup enlists archives while it is open, and ItemDone
 * counts items until a limit triggers Commit, which ends the push groups and then releases or
 * rolls back. The mutex is recursive because ItemDone calls Commit while holding it.
 */
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"

#include <sqlite3.h>

#include <algorithm>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {

namespace {
constexpr const char* kBatchSavepoint = "SAVEPOINT 'VIEWCACHEBATCH';";
constexpr const char* kBatchRelease = "RELEASE SAVEPOINT 'VIEWCACHEBATCH';";
// ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE after it is needed
// to end the transaction.
constexpr const char* kBatchRollback =
    "ROLLBACK TRANSACTION TO SAVEPOINT 'VIEWCACHEBATCH'; RELEASE SAVEPOINT 'VIEWCACHEBATCH';";
}  // namespace

ViewCacheWriteBatch::~ViewCacheWriteBatch()
{
    // Commit still uses the connection here, so the batch must be destroyed before the database is
    // closed.
    Commit();
}

bool ViewCacheWriteBatch::Begin()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (open_)
        return true;
    // Only as the connection's outermost transaction: inside another one the release would
    // commit nothing, and that transaction's owner decides.
    if (db_ == nullptr || sqlite3_get_autocommit(db_) == 0)
        return false;
    if (sqlite3_exec(db_, kBatchSavepoint, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    open_ = true;
    items_ = 0;
    opened_ = std::chrono::steady_clock::now();
    return true;
}

void ViewCacheWriteBatch::ItemDone()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!open_)
        return;
    ++items_;
    // Age is checked only when an item finishes; no timer runs. With the defaults the 500th item
    // commits, and so does a third item that finishes 1.2 seconds after Begin.
    if (items_ >= itemLimit_ || std::chrono::steady_clock::now() - opened_ >= interval_)
        Commit();
}

int ViewCacheWriteBatch::Commit()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!open_)
        return 0;
    // Cleared before any work, so a nested Commit on this thread, from the observer for instance,
    // returns 0 at once, and the observer may begin a new batch.
    open_ = false;
    const int64_t items = items_;
    items_ = 0;
    // The archives first: rows committed before their items are on the medium could outlive them.
    bool durable = true;
    // EndPushGroup stands left of && so that every store's group is ended even after an earlier
    // one failed.
    for (const auto& store : groupStores_)
        durable = store->EndPushGroup() && durable;
    groupStores_.clear();
    if (!durable) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: ViewCacheWriteBatch - the backup could not write %lld items to the medium; their rows are "
               "dropped and the items copied again\n",
               static_cast<long long>(items));
        sqlite3_exec(db_, kBatchRollback, nullptr, nullptr, nullptr);
        lostItems_ += items;
        return SQLITE_IOERR;
    }
    const int result = sqlite3_exec(db_, kBatchRelease, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ViewCacheWriteBatch - commit of %lld items failed: %s\n",
               static_cast<long long>(items), sqlite3_errmsg(db_));
        // A failed release can leave the savepoint open; without this rollback the connection
        // would stay inside a transaction and the next Begin would refuse.
        sqlite3_exec(db_, kBatchRollback, nullptr, nullptr, nullptr);
        lostItems_ += items;
        return result;
    }
    if (observer_ && items > 0)
        observer_(items);
    return 0;
}

int64_t ViewCacheWriteBatch::TakeLostItems()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const int64_t lost = lostItems_;
    lostItems_ = 0;
    return lost;
}

bool ViewCacheWriteBatch::JoinPushGroup(const std::shared_ptr<ArchiveStore>& store)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!open_ || !store)
        return false;
    // A store joins once per batch, so its BeginPushGroup is matched by the single EndPushGroup in
    // Commit.
    if (std::find(groupStores_.begin(), groupStores_.end(), store) == groupStores_.end()) {
        store->BeginPushGroup();
        groupStores_.push_back(store);
    }
    return true;
}

void ViewCacheWriteBatch::SetCommitObserver(std::function<void(int64_t)> observer)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    observer_ = std::move(observer);
}

void ViewCacheWriteBatch::SetLimits(int64_t items, std::chrono::milliseconds interval)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // New limits also apply to an open batch, from its next ItemDone; 0 or a negative count
    // becomes 1, a commit after each item.
    itemLimit_ = items < 1 ? 1 : items;
    interval_ = interval;
}

}  // namespace DraveneMIMEEngineCommon
