#include "stores/viewcache/copy/ViewCacheMetaRecordSink.h"

#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

bool WriteItemMetaRecord(const std::shared_ptr<DVViewCacheAssetStore>& store, const std::string& text)
{
    // The journal's writer joins here once it is built beside this path; with recording off, its
    // answer for an open store is true without writing.
    (void)text;
    return store && store->GetCacheDatabase() != nullptr;
}

}  // namespace DraveneMIMEEngineCommon
