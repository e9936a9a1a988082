// The outer transaction of a backup run's copies. One commit per item costs a disk sync each (a
// few hundred items a second); the copies therefore share one savepoint, committed after a
// number of items or an interval, when the store closes, and before anything that must see the
// rows from another connection. A kill loses at most the open batch: those items have no rows,
// and the next run copies them again.
// The archive stores the batch's items are pushed into join it as push groups: their items are
// synced once per batch, and the batch's rows are committed only after that sync succeeded, so
// no row ever names an item that a crash could take from the archive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class ArchiveStore;

class ViewCacheWriteBatch {
public:
    static constexpr int64_t kItemsPerBatch = 500;
    static constexpr std::chrono::milliseconds kInterval {1000};

    explicit ViewCacheWriteBatch(sqlite3* db) : db_(db) {}
    ~ViewCacheWriteBatch();
    ViewCacheWriteBatch(const ViewCacheWriteBatch&) = delete;
    ViewCacheWriteBatch& operator=(const ViewCacheWriteBatch&) = delete;

    // Opens the batch's savepoint when none is open. False when it could not be opened (the item
    // then runs in its own transaction).
    bool Begin();
    // One item's statements are done (kept or rolled back); commits when the batch is full or
    // old enough.
    void ItemDone();
    // Commits the open batch, if any. 0, or SQLite's code when the commit failed (the batch's
    // items are then rolled back and copied again by the next run).
    int Commit();
    bool IsOpen() const { return open_; }
    // The store's pushes until the batch ends are made durable with the batch: its push group is
    // opened now and flushed before the commit. Only while the batch is open; false otherwise
    // (the store's pushes then sync one by one).
    bool JoinPushGroup(const std::shared_ptr<ArchiveStore>& store);
    // Called after each commit of a batch that handled items, with their number (the items whose
    // rows were rolled back included).
    void SetCommitObserver(std::function<void(int64_t)> observer);
    // The items of batches whose commit failed since the last call (their copies are not kept).
    int64_t TakeLostItems();
    void SetLimits(int64_t items, std::chrono::milliseconds interval);

private:
    std::recursive_mutex lock_;
    sqlite3* db_;
    bool open_ = false;
    int64_t items_ = 0;
    int64_t itemLimit_ = kItemsPerBatch;
    std::chrono::milliseconds interval_ = kInterval;
    std::chrono::steady_clock::time_point opened_;
    std::function<void(int64_t)> observer_;
    std::vector<std::shared_ptr<ArchiveStore>> groupStores_;
    int64_t lostItems_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
