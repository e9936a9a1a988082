#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>

#include "core/text/Retry.h"

using namespace DraveneCommon;

TEST(RetryOperation, CountsRuns)
{
    struct Case {
        int32_t retries;
        int interruptedRuns;  // how many runs answer 4 before the operation succeeds
        int expectedRuns;
        OperationResultCode expectedResult;
    };
    const Case cases[] = {
        {0, 100, 1, OperationInterrupted},
        {2, 100, 3, OperationInterrupted},
        {2, 1, 2, OperationSuccess},
        {-1, 25, 26, OperationSuccess},
        {5, 0, 1, OperationSuccess},
    };
    std::condition_variable_any wakeUp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retries);
        int runs = 0;
        const OperationResultCode result = RetryOperation(
            [&] { return ++runs <= c.interruptedRuns ? OperationInterrupted : OperationSuccess; }, wakeUp, 0,
            c.retries);
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(result, c.expectedResult);
    }
}

TEST(RetryOperation, OtherResultsEndAtOnce)
{
    std::condition_variable_any wakeUp;
    for (OperationResultCode code : {OperationCancelled, OperationFailed, OperationDoneWithWarnings, OperationSecurityError}) {
        int runs = 0;
        EXPECT_EQ(RetryOperation([&] { ++runs; return code; }, wakeUp, 0, -1), code);
        EXPECT_EQ(runs, 1);
    }
    EXPECT_THROW(RetryOperation(nullptr, wakeUp, 0, 1), std::bad_function_call);
}

TEST(RetryOperation, NotificationCutsALongWaitShort)
{
    std::condition_variable_any wakeUp;
    std::atomic<bool> finished{false};
    // Keeps notifying until the retry ends, so a notification that comes before the wait starts
    // is not the only one.
    std::thread waker([&] {
        while (!finished)
            wakeUp.notify_all();
    });
    int runs = 0;
    const OperationResultCode result =
        RetryOperation([&] { return ++runs < 3 ? OperationInterrupted : OperationSuccess; }, wakeUp, 3600, -1);
    finished = true;
    waker.join();
    EXPECT_EQ(result, OperationSuccess);
    EXPECT_EQ(runs, 3);
}
