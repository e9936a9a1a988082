#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/threads/WorkerQueue.h"
#include "platform/Thread.h"
#include "tests/core/threads/ThreadTestSupport.h"

using namespace DraveneCommon;
using VelmoorTest::CapturedLog;
using VelmoorTest::Latch;
using VelmoorTest::WaitForNoThreadNamed;

namespace {

}  // namespace

TEST(WorkerQueue, ThreeJobsOnAQueueOfFiveRunTogetherOnThreeNamedWorkers)
{
    WorkerQueue queue("AppTaskManagerQueue", 5);
    Latch allStarted(3);
    Latch finished(3);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        queue.Post(
            [&] {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    threads.insert(std::this_thread::get_id());
                    names.push_back(DVPlatform::GetCurrentThreadName());
                }
                // Only three workers at once can all get past this point.
                allStarted.CountDown();
                allStarted.Wait();
                finished.CountDown();
            },
            false);
    }
    ASSERT_TRUE(finished.Wait());
    EXPECT_EQ(threads.size(), 3u);
    for (const auto& name : names)
        EXPECT_EQ(name, "AppTaskManagerQ");  // the host keeps 15 bytes of a thread name
    EXPECT_TRUE(WaitForNoThreadNamed("AppTaskManagerQ"));
}

TEST(WorkerQueue, OneWorkerRunsJobsInOrderAndLeavesAfterTheLast)
{
    WorkerQueue queue("SerialQueue", 1);
    Latch gate;
    Latch finished(3);
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::mutex lock;
    for (int i = 1; i <= 3; ++i) {
        queue.Post(
            [&, i] {
                if (i == 1)
                    gate.Wait();  // the other two are queued behind it by now
                std::lock_guard<std::mutex> hold(lock);
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                finished.CountDown();
            },
            false);
    }
    gate.CountDown();
    ASSERT_TRUE(finished.Wait());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_TRUE(WaitForNoThreadNamed("SerialQueue"));
}

TEST(WorkerQueue, AFailingJobIsLoggedAndTheNextOneRuns)
{
    struct Case {
        std::function<void()> job;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("disk gone"); },
         "ERROR: ThreadTaskQueue - Unhandled exception while attempting to execute a running "
         "task. [disk gone]\n"},
        {[] { throw 42; },
         "ERROR: ThreadTaskQueue - Unhandled exception while attempting to execute a running "
         "task.\n"},
        {nullptr, "ERROR: ThreadTaskQueue - Unhandled exception while attempting to execute a "
                  "running task. [bad_function_call]\n"},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        WorkerQueue queue("FailingQueue", 1);
        Latch next;
        queue.Post(c.job, false);
        queue.Post([&] { next.CountDown(); }, false);
        ASSERT_TRUE(next.Wait());
        EXPECT_TRUE(WaitForNoThreadNamed("FailingQueue"));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
}

TEST(WorkerQueue, PostWithWaitReturnsAfterTheJobAlsoWhenItThrew)
{
    CapturedLog log;
    WorkerQueue queue("WaitQueue", 2);
    int value = 0;
    queue.Post([&] { value = 7; }, true);
    EXPECT_EQ(value, 7);  // written by the worker, seen without further synchronisation
    queue.Post([] { throw std::runtime_error("late failure"); }, true);
    queue.Post([&] { value = 8; }, true);
    EXPECT_EQ(value, 8);
}

TEST(WorkerQueue, DestructionDropsWaitingJobsAndWaitsForTheRunningOne)
{
    // A job's captured guard says when the queue has let go of the job without running it.
    struct DropSignal {
        Latch* dropped;
        ~DropSignal() { dropped->CountDown(); }
    };

    auto queue = std::make_unique<WorkerQueue>("DrainQueue", 1);
    Latch started;
    Latch dropped(2);
    std::atomic<bool> runningJobFinished{false};
    std::atomic<int> droppedJobsRun{0};
    queue->Post(
        [&] {
            started.CountDown();
            // The destructor drops the two waiting jobs while this one still runs.
            dropped.Wait();
            runningJobFinished = true;
        },
        false);
    ASSERT_TRUE(started.Wait());
    for (int i = 0; i < 2; ++i) {
        auto guard = std::make_shared<DropSignal>(&dropped);
        queue->Post([guard, &droppedJobsRun] { ++droppedJobsRun; }, false);
    }
    queue.reset();
    EXPECT_TRUE(runningJobFinished);
    EXPECT_EQ(droppedJobsRun, 0);
    EXPECT_TRUE(dropped.IsOpen());
}

// A waiting post from inside a job of a one-worker queue (the MAPI queue's shape).
static void PostWithWaitFromInsideAJob()
{
    CapturedLog log;
    // One worker, as the MAPI queue has: a waiting post from inside its job has no other worker
    // to run it.
    auto queue = std::make_unique<WorkerQueue>("SelfWaitQueue", 1);
    Latch finished;
    std::vector<std::string> steps;
    std::thread::id outerThread;
    std::thread::id innerThread;
    queue->Post(
        [&] {
            outerThread = std::this_thread::get_id();
            queue->Post(
                [&] {
                    innerThread = std::this_thread::get_id();
                    steps.push_back("inner");
                },
                true);
            steps.push_back("after inner");
            queue->Post([] { throw std::runtime_error("inner failure"); }, true);
            steps.push_back("after failure");
            finished.CountDown();
        },
        false);
    if (!finished.Wait()) {
        // The worker is stuck for good; destroying the queue would wait for it for ever.
        (void)queue.release();
        FAIL() << "a waiting post from the queue's own worker never returned";
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"inner", "after inner", "after failure"}));
    EXPECT_EQ(innerThread, outerThread);
    EXPECT_NE(log.Text().find("[inner failure]"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("WorkerQueue::Post - a job of SelfWaitQueue waited for its own queue; run at once"),
              std::string::npos)
        << log.Text();
    queue.reset();
    EXPECT_TRUE(WaitForNoThreadNamed("SelfWaitQueue"));
}

TEST(WorkerQueue, PostWithWaitFromItsOwnWorkerStopsDebugBuildsAndRunsTheJobThereOtherwise)
{
#ifdef NDEBUG
    PostWithWaitFromInsideAJob();
#else
    // The queue's worker thread is alive in the child: a fresh process is the safe way to die.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(PostWithWaitFromInsideAJob(), "a job posted with wait to the queue whose worker runs it");
#endif
}
