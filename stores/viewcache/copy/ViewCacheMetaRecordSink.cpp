#include "stores/viewcache/copy/ViewCacheMetaRecordSink.h"

#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

bool WriteItemMetaRecord(const std::shared_ptr<DVViewCacheAssetStore>& store, const std::string& text)
{
    // With recording off the journal answers true for an open store without writing.
    return store && store->AppendMetaRecord(text);
}

}  // namespace DraveneMIMEEngineCommon
