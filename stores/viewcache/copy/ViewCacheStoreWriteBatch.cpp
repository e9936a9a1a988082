/*
 * Creates the store's write batch on first request and commits it on demand, both under
 * viewCacheLock, so callers share one batch; there is none while no cache database is open.
 */
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/copy/ViewCacheWriteBatch.h"

namespace DraveneMIMEEngineCommon {

std::shared_ptr<ViewCacheWriteBatch> DVViewCacheAssetStore::GetWriteBatch()
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    if (!cacheDatabase)
        return nullptr;
    if (!writeBatch)
        writeBatch = std::make_shared<ViewCacheWriteBatch>(cacheDatabase);
    return writeBatch;
}

int DVViewCacheAssetStore::CommitWriteBatch()
{
    std::lock_guard<std::recursive_timed_mutex> hold(viewCacheLock);
    return writeBatch ? writeBatch->Commit() : 0;
}

}  // namespace DraveneMIMEEngineCommon
