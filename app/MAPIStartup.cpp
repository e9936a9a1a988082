#include "app/MAPIStartup.h"

#include <atomic>

#include "core/threads/ThreadHelpers.h"
#include "core/threads/WorkerQueue.h"
#include "platform/MAPIServices.h"

namespace VMRAppCommon {

namespace {

// Set once at start-up, read once at shutdown.
std::atomic<bool> mapiThreadsInitialized {false};

}  // namespace

void InitializeMAPIThreads()
{
    bool initialized = false;
    DraveneCommon::RunOnGuiThreadBlocking([&initialized] { initialized = DVPlatform::MAPISilentAutoInit(); });
    mapiThreadsInitialized.store(initialized);
    DraveneCommon::WorkerQueue& queue = DraveneCommon::MAPITaskQueue();
    if (initialized)
        queue.Post([] { DVPlatform::MAPISilentAutoInit(); }, true);
}

void ProbeMAPI()
{
    DVPlatform::MAPIInitGuard guard(true);
}

void UninitializeMAPIThreads()
{
    if (!mapiThreadsInitialized.exchange(false))
        return;
    DraveneCommon::MAPITaskQueue().Post([] { DVPlatform::MAPIUninitializeIfOutlookInstalled(); }, true);
    DVPlatform::MAPIUninitializeIfOutlookInstalled();
}

}  // namespace VMRAppCommon
