#include "app/MAPIStartup.h"

#include <atomic>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"
#include "sources/mapi/MAPIInit.h"

namespace VMRAppCommon {

namespace {

// Set once at start-up, read once at shutdown.
std::atomic<bool> mapiThreadsInitialized {false};

}  // namespace

void InitializeMAPIThreads()
{
    bool initialized = false;
    DraveneCommon::RunOnGuiThreadBlocking([&initialized] { initialized = DraveneMIMEEngineCommon::MAPISilentAutoInit(); });
    if (!initialized) {
        // Why the Outlook sources stay off on this machine, for whoever reads the log.
        std::u16string message;
        if (DraveneMIMEEngineCommon::CheckOutlookInstalled(message) != 0)
            DV_LOG(DraveneCommon::LogAlways, "%s [Info] Outlook: %s\n", DraveneStringUtilities::WideToUTF8(message).c_str());
    }
    mapiThreadsInitialized.store(initialized);
    DraveneCommon::WorkerQueue& queue = DraveneCommon::MAPITaskQueue();
    if (initialized)
        queue.Post([] { DraveneMIMEEngineCommon::MAPISilentAutoInit(); }, true);
}

void ProbeMAPI()
{
    DraveneMIMEEngineCommon::MAPIInitGuard guard(true);
}

void UninitializeMAPIThreads()
{
    if (!mapiThreadsInitialized.exchange(false))
        return;
    DraveneCommon::MAPITaskQueue().Post([] { DraveneMIMEEngineCommon::MAPIUninitializeIfOutlookInstalled(); }, true);
    DraveneMIMEEngineCommon::MAPIUninitializeIfOutlookInstalled();
}

}  // namespace VMRAppCommon
