#include "stores/viewcache/copy/ViewCacheCopyStatements.h"

#include <algorithm>

#include "assets/AssetStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

ViewCacheCopyStatements::ViewCacheCopyStatements(const std::shared_ptr<DVViewCacheAssetStore>& cache)
{
    if (!cache)
        return;
    std::vector<sqlite3*> connections {cache->GetCacheDatabase()};
    for (const auto& backing : cache->GetBackingStores())
        if (auto store = std::dynamic_pointer_cast<IAssetStoreMutable>(backing))
            connections.push_back(store->GetDatabase());
    std::vector<sqlite3*> covered;
    for (sqlite3* db : connections) {
        if (db == nullptr || std::find(covered.begin(), covered.end(), db) != covered.end())
            continue;
        covered.push_back(db);
        scopes_.push_back(std::make_unique<DraveneCommon::SQLiteStatementReuse>(db));
    }
}

}  // namespace DraveneMIMEEngineCommon
