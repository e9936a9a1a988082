// The row collector of a query-filtered folder iterator: keeps the row ids a view-cache query
// selects, in the query's order, with the store they came from.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "search/FinderRows.h"

namespace DraveneMIMEEngineCommon {

struct ViewCacheRowEntry {
    int64_t rowId = 0;
    int64_t folderRowId = 0;
    std::weak_ptr<DVViewCacheAssetStore> store;
};

using ViewCacheRowEntries = std::deque<ViewCacheRowEntry>;

class ViewCacheRowIDDataHandler : public IDataHandler {
public:
    // The entry list belongs to the iterator, which outlives its collector.
    explicit ViewCacheRowIDDataHandler(ViewCacheRowEntries* entries) : entries_(entries) {}

    void SetStore(std::weak_ptr<DVViewCacheAssetStore> store) override { store_ = std::move(store); }
    // Only row ids are collected: full records are not asked for.
    void AddRow(DataFinderAssetInfoPtr) override {}
    void HandleRowId(int64_t rowId, int64_t folderRowId, std::weak_ptr<DVViewCacheAssetStore>) override
    {
        entries_->push_back({rowId, folderRowId, store_});
    }
    void BeginQuery() override { entries_->clear(); }
    void EndQuery() override {}
    void FlushRows() override {}

private:
    ViewCacheRowEntries* entries_;
    std::weak_ptr<DVViewCacheAssetStore> store_;
};

}  // namespace DraveneMIMEEngineCommon
