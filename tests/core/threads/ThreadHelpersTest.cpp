#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/threads/ThreadHelpers.h"
#include "tests/core/threads/ThreadTestSupport.h"

using namespace DraveneCommon;
using VelmoorTest::CapturedLog;
using VelmoorTest::Latch;
using VelmoorTest::QtThreads;

TEST(RunDetached, RunsOnAnotherThreadAndAnEscapingExceptionIsLoggedNotFatal)
{
    CapturedLog log;
    Latch ran;
    std::thread::id runner;
    RunDetached([&] {
        runner = std::this_thread::get_id();
        ran.CountDown();
    });
    ASSERT_TRUE(ran.Wait());
    EXPECT_NE(runner, std::this_thread::get_id());

    // Before the wrapper caught it, this ended the whole process.
    Latch thrown;
    RunDetached([&] {
        thrown.CountDown();
        throw std::runtime_error("no route to host");
    });
    ASSERT_TRUE(thrown.Wait());
    Latch after;
    RunDetached([&] { after.CountDown(); });
    ASSERT_TRUE(after.Wait());
    // The failing thread may still be writing its line; wait for it.
    for (int i = 0; i < 20000 && log.Text().find("no route to host") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(log.Text().find("ERROR: RunDetached - Unhandled exception while executing a task. "
                              "[no route to host]\n"),
              std::string::npos);
}

TEST(ObjectThreads, QueuedCallsRunOnTheOwningThreadInPostingOrder)
{
    QtThreads qt;
    std::vector<int> order;
    std::atomic<bool> onNotificationThread{true};
    Latch delivered(3);
    for (int i = 1; i <= 3; ++i) {
        PostToNotificationThread([&, i] {
            onNotificationThread = onNotificationThread && QThread::currentThread() == qt.NotificationThread();
            order.push_back(i);
            delivered.CountDown();
        });
    }
    ASSERT_TRUE(delivered.Wait());
    EXPECT_TRUE(onNotificationThread);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    bool ranOnGui = false;
    PostToGuiThread([&] { ranOnGui = QThread::currentThread() == QCoreApplication::instance()->thread(); });
    EXPECT_FALSE(ranOnGui);  // queued: not before the GUI thread's loop gets to it
    EXPECT_TRUE(QtThreads::ProcessGuiEventsUntil([&] { return ranOnGui; }));
}

TEST(ObjectThreads, BlockingCallsRunBeforeReturningAlsoOnTheTargetThreadItself)
{
    QtThreads qt;
    // On the GUI thread: runs at once, without the event loop.
    bool direct = false;
    RunOnGuiThreadBlocking([&] { direct = true; });
    EXPECT_TRUE(direct);

    // From another thread: the caller waits while the GUI thread runs it.
    std::atomic<bool> ranOnGui{false};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        RunOnGuiThreadBlocking([&] { ranOnGui = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        returned = ranOnGui.load();
    });
    EXPECT_TRUE(QtThreads::ProcessGuiEventsUntil([&] { return returned.load(); }));
    caller.join();

    // A blocking call into the caller's own thread would otherwise be refused and lost.
    Latch done;
    PostToNotificationThread([&] {
        bool inner = false;
        PostToObjectThread(qt.NotificationThread(), [&] { inner = true; },
                           ObjectThreadConnection::BlockingQueued);
        if (inner)
            done.CountDown();
    });
    EXPECT_TRUE(done.Wait());
}

TEST(ObjectThreads, AFailingQueuedCallIsLoggedAndTheThreadGoesOn)
{
    CapturedLog log;
    QtThreads qt;
    PostToNotificationThread([] { throw std::runtime_error("handler failed"); });
    qt.DrainNotificationThread();  // the thread still serves its queue
    EXPECT_NE(log.Text().find("ERROR: PostToObjectThread - Unhandled exception while executing a "
                              "task. [handler failed]\n"),
              std::string::npos);
}

TEST(ObjectThreads, WithoutATargetObjectTheCallIsLoggedAndDropped)
{
    CapturedLog log;
    bool ran = false;
    PostToNotificationThread([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_NE(log.Text().find("ERROR: PostToObjectThread - No object to run the task on.\n"),
              std::string::npos);
}

// A worker that took the GUI-thread object while one test ran and posts to it after that test
// ended: the call reaches the next test's loop, which runs it, rather than a freed object.
TEST(ObjectThreads, ACallPostedAfterItsTestEndedRunsInTheNextOne)
{
    QObject* anchor = nullptr;
    Latch taken;
    Latch ended;
    std::atomic<bool> ran {false};
    std::thread late;
    {
        QtThreads first;
        late = std::thread([&] {
            anchor = GetMainThreadObject();
            taken.CountDown();
            ended.Wait();
            QMetaObject::invokeMethod(anchor, [&ran] { ran = true; }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(taken.Wait());
    }
    ended.CountDown();
    late.join();
    QtThreads second;
    EXPECT_TRUE(QtThreads::ProcessGuiEventsUntil([&] { return ran.load(); }));
}
