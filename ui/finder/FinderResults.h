// The result of one finder search run: the row ids each query returned, one run of rows per store
// and item kind (each already sorted by the database), and one merged order over them in the
// user's sort column. Row details are read from the view cache only when a row is shown or
// compared, and stay with the row for the life of the result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "search/FinderRows.h"
#include "search/FinderSortKey.h"
#include "ui/finder/SortedArrayCollection.h"

namespace DraveneMIMEEngineCommon {
class DVViewCacheAssetStore;
}  // namespace DraveneMIMEEngineCommon

struct DatabaseFinderRow {
    uint64_t rowId = 0;
    uint64_t folderRowId = 0;
    // Empty until loaded; once set it stays.
    DraveneMIMEEngineCommon::DataFinderAssetInfoPtr info;
};

using FinderStoreWeakPtr = std::weak_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore>;

// Consecutive rows from one query: 1 calendar events, 2 contacts, 4 e-mail, 7 e-mail of folders
// of any other type.
struct FinderStoreRun {
    FinderStoreWeakPtr store;
    int32_t kind = 0;
};

// The number of rows collected when a run ended, to that run's store and kind.
using FinderRunEnds = std::map<uint64_t, FinderStoreRun>;

// The rows selected when a search started, by store and row id.
struct FinderSelectionLess {
    bool operator()(const std::pair<FinderStoreWeakPtr, uint64_t>& a,
                    const std::pair<FinderStoreWeakPtr, uint64_t>& b) const
    {
        std::owner_less<FinderStoreWeakPtr> byOwner;
        if (byOwner(a.first, b.first))
            return true;
        if (byOwner(b.first, a.first))
            return false;
        return a.second < b.second;
    }
};
using FinderSavedSelection = std::set<std::pair<FinderStoreWeakPtr, uint64_t>, FinderSelectionLess>;

using FinderAssetComparator = std::function<DVCompareResult(const DraveneMIMEEngineCommon::DataFinderAssetInfoPtr&,
                                                            const DraveneMIMEEngineCommon::DataFinderAssetInfoPtr&)>;

// E-mail rows by the column (names and subjects without regard to case, bytewise after upper-casing
// each byte); e-mail before contacts before calendar events in either direction; two contacts or
// two events are left to their query's order.
FinderAssetComparator GenerateComparator(DraveneMIMEEngineCommon::DatabaseColumns column, bool ascending);

class DBRowDataInternal {
public:
    DBRowDataInternal() = default;
    DBRowDataInternal(const DBRowDataInternal&) = delete;
    DBRowDataInternal& operator=(const DBRowDataInternal&) = delete;

    std::vector<DatabaseFinderRow> rows;
    std::vector<FinderStoreRun> runs;
    std::shared_ptr<SortedArrayCollection<DatabaseFinderRow>> sorted;

    uint64_t Size() const { return sorted ? sorted->size() : 0; }
    DatabaseFinderRow* RowAt(const SortedArrayKey& key);
    // The row's details, read from its store the first time; empty when the store has closed or
    // the row is gone.
    DraveneMIMEEngineCommon::DataFinderAssetInfoPtr InfoAt(const SortedArrayKey& key);
    // The position in the merged order of each row of the set still found, in run order and then
    // row order; rows whose store is gone are dropped.
    std::vector<int> PositionsOf(const FinderSavedSelection& selection);

private:
    std::vector<uint64_t> runStarts_;
    friend std::shared_ptr<DBRowDataInternal> BuildFinderResult(std::vector<DatabaseFinderRow>,
                                                                const FinderRunEnds&, FinderAssetComparator);
};

// Splits the rows at the run ends and lays the merged order over them. Rows whose details cannot
// be read sort after all others.
std::shared_ptr<DBRowDataInternal> BuildFinderResult(std::vector<DatabaseFinderRow> rows, const FinderRunEnds& runEnds,
                                                     FinderAssetComparator comparator);
