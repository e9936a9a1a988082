// The one routine through which the data finder lists backed-up items: a search (or a plain
// listing) of one item kind over the view caches of several stores, handed to a sink store by
// store, and stoppable at any moment from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "search/FinderRows.h"
#include "search/FinderSortKey.h"
#include "search/query/QueryTree.h"

namespace DraveneMIMEEngineCommon {

// The running query holds the mutex from start to end; Stop sets the flag and then waits for the
// mutex, so it returns once the run has finished. A stop is never cleared: a token serves one run.
struct SearchStopToken {
    std::mutex mutex;
    std::atomic<bool> stopped {false};

    void Stop()
    {
        stopped.store(true);
        std::lock_guard<std::mutex> wait(mutex);
    }
};

using StoreWeakPtr = std::weak_ptr<DVViewCacheAssetStore>;
// An empty folder set means every folder of that store.
using StoreFolderMap = std::map<StoreWeakPtr, std::set<uint64_t>, std::owner_less<StoreWeakPtr>>;
// Bit 0x2: the items marked deleted; bit 0x1: the partial items; 0 (or absent): the normal view.
using StoreModeMap = std::map<StoreWeakPtr, int32_t, std::owner_less<StoreWeakPtr>>;
// first, last; a value of 0 or less leaves that end open.
using RowIdRange = std::pair<int64_t, int64_t>;

// The text that goes after a store's base statement (from " AND "/" WHERE " to ";").
// snapshotTime > 0: the backup at that moment; 0: now; < 0: no date condition, the expiry
// generation decides.
std::string BuildStoreConditions(bool hasExpression, const std::set<uint64_t>& folders, int32_t mode,
                                 int32_t folderKind, const FinderSortKeys& sortKeys, int64_t snapshotTime,
                                 RowIdRange rowIdRange);

// True when the run ended without being stopped. The sink sees BeginQuery; per store searched
// SetStore and its rows (AddRowId with idsOnly, else AddRow); then EndQuery and FlushRows, also
// after a stop.
bool QueryViewCacheRows(SearchStopToken& stop, StoreFolderMap storeFolders, StoreModeMap storeModes,
                        QueryExpressionPtr expression, std::shared_ptr<IDataHandler> sink, int32_t folderKind,
                        bool idsOnly, FinderSortKeys sortKeys, int64_t snapshotTime, RowIdRange rowIdRange);

}  // namespace DraveneMIMEEngineCommon
