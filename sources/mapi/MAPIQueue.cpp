#include "sources/mapi/MAPIQueue.h"

#include "core/threads/WorkerQueue.h"

namespace DraveneMIMEEngineCommon {

void RunOnMAPIQueue(const std::function<void()>& job)
{
    DraveneCommon::WorkerQueue& queue = DraveneCommon::MAPITaskQueue();
    if (queue.IsCurrentWorker()) {
        job();
        return;
    }
    queue.Post(job, true);
}

void ReleaseOnMAPIQueue(IUnknown* object)
{
    if (object)
        RunOnMAPIQueue([object] { object->Release(); });
}

}  // namespace DraveneMIMEEngineCommon
