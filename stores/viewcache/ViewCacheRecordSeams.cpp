#include "stores/viewcache/ViewCacheRecordSeams.h"

#include <mutex>

namespace DraveneMIMEEngineCommon {

namespace {

std::mutex& RecordFunctionsLock()
{
    static std::mutex lock;
    return lock;
}

ViewCacheRecordFunctions& RecordFunctions()
{
    static ViewCacheRecordFunctions functions;
    return functions;
}

}  // namespace

void SetViewCacheRecordFunctions(ViewCacheRecordFunctions functions)
{
    std::lock_guard<std::mutex> hold(RecordFunctionsLock());
    RecordFunctions() = std::move(functions);
}

ViewCacheRecordFunctions GetViewCacheRecordFunctions()
{
    std::lock_guard<std::mutex> hold(RecordFunctionsLock());
    return RecordFunctions();
}

}  // namespace DraveneMIMEEngineCommon
