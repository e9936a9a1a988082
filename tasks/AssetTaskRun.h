// What one run of an asset task keeps on its stack: the stop and pause requests its control hook
// raises, the wake-up of its retries and the cancel token that store operations poll.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "core/text/Retry.h"
#include "core/threads/CancelableFunc.h"
#include "core/types/OperationResultCode.h"
#include "tasks/AssetIterator.h"

namespace VMRAppCommon {

class AssetTaskRun {
public:
    AssetTaskRun()
        : cancel(std::make_shared<DraveneCommon::CancelableFunc>([this] { return stopRequested.load(); }))
    {
    }
    AssetTaskRun(const AssetTaskRun&) = delete;
    AssetTaskRun& operator=(const AssetTaskRun&) = delete;

    // The control hook's body: a null argument stops, a pointer to true pauses.
    void Request(void* argument, AssetTaskLocal::AssetIterator& iterator)
    {
        if (argument != nullptr && *static_cast<bool*>(argument))
            pauseRequested = true;
        stopRequested = true;
        iterator.RaiseStop();
        wakeUp.Notify();
    }
    DraveneCommon::OperationResultCode Retry(const std::function<int()>& operation)
    {
        return DraveneCommon::RetryOperation(
            [&operation] { return static_cast<DraveneCommon::OperationResultCode>(operation()); }, wakeUp, 10, -1);
    }
    // 4 when a pause was asked for, else the code.
    DraveneCommon::OperationResultCode Ending(DraveneCommon::OperationResultCode code) const
    {
        return pauseRequested ? DraveneCommon::OperationInterrupted : code;
    }

    std::atomic<bool> stopRequested {false};
    std::atomic<bool> pauseRequested {false};
    DraveneCommon::RetryWakeUp wakeUp;
    std::shared_ptr<DraveneCommon::CancelableFunc> cancel;
};

}  // namespace VMRAppCommon
