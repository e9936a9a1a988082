// The copy path runs the same few dozen statements for every item (look-ups of earlier versions
// and duplicates, the rows, the addresses, the row-id mark, the archive pushes). While a run of
// copies keeps this scope on its thread, each statement is parsed once on the cache and on every
// backing store's database instead of once per item. End it before the stores close.
#pragma once

#include <memory>
#include <vector>

#include "core/sqlite/SQLiteStatementReuse.h"

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetStore;

class ViewCacheCopyStatements {
public:
    explicit ViewCacheCopyStatements(const std::shared_ptr<DVViewCacheAssetStore>& cache);
    ViewCacheCopyStatements(const ViewCacheCopyStatements&) = delete;
    ViewCacheCopyStatements& operator=(const ViewCacheCopyStatements&) = delete;

    // How many connections the scope covers.
    size_t ConnectionCount() const { return scopes_.size(); }

private:
    std::vector<std::unique_ptr<DraveneCommon::SQLiteStatementReuse>> scopes_;
};

}  // namespace DraveneMIMEEngineCommon
