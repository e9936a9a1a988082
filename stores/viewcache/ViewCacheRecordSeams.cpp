#include "stores/viewcache/ViewCacheRecordSeams.h"

#include <mutex>

#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::mutex& RecordFunctionsLock()
{
    static std::mutex lock;
    return lock;
}

ViewCacheRecordFunctions CopyPathRecordFunctions()
{
    ViewCacheRecordFunctions functions;
    functions.storeActionRecord = [](DVViewCacheAssetFolderMutable& folder, int assetType, const std::string& record) {
        return folder.StoreActionRecord(assetType, record);
    };
    functions.expireSourceItemVersions = &ExpireSourceItemVersions;
    functions.insertRecordText = &InsertRecordText;
    return functions;
}

ViewCacheRecordFunctions& RecordFunctions()
{
    static ViewCacheRecordFunctions functions = CopyPathRecordFunctions();
    return functions;
}

}  // namespace

void SetViewCacheRecordFunctions(ViewCacheRecordFunctions functions)
{
    std::lock_guard<std::mutex> hold(RecordFunctionsLock());
    RecordFunctions() = std::move(functions);
}

ViewCacheRecordFunctions DefaultViewCacheRecordFunctions()
{
    return CopyPathRecordFunctions();
}

ViewCacheRecordFunctions GetViewCacheRecordFunctions()
{
    std::lock_guard<std::mutex> hold(RecordFunctionsLock());
    return RecordFunctions();
}

}  // namespace DraveneMIMEEngineCommon
