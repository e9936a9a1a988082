// The sync a writer starts in the background: asks made while one waits are one, a refused sync
// is reported however many succeed after it, and the syncer never outlives a running sync.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "pst/ndb/BackgroundSync.h"

namespace {

// Holds each sync until released, counting them.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    int released = 0;
    std::atomic<int> ended{0};

    bool hold()
    {
        std::unique_lock<std::mutex> hold(lock);
        const int mine = ++started;
        changed.notify_all();
        changed.wait(hold, [&] { return released >= mine; });
        ++ended;
        return true;
    }
    void wait_started(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return started >= count; }));
    }
    void release_all()
    {
        std::lock_guard<std::mutex> hold(lock);
        released = 1 << 30;
        changed.notify_all();
    }
};

TEST(PstBackgroundSync, AsksWhileOneWaitsAreOneAndWritesDuringARunningSyncAreAskedForAgain)
{
    Gate gate;
    pstsdk::background_sync syncer([&] { return gate.hold(); });
    syncer.request();
    gate.wait_started(1);
    // The running sync may have missed these writes, so they get a sync of their own; five asks
    // while that one waits are the same one.
    for (int i = 0; i < 5; ++i)
        syncer.request();
    gate.release_all();
    syncer.wait_idle();
    EXPECT_EQ(gate.started, 2);
    EXPECT_EQ(gate.ended, 2);
    EXPECT_FALSE(syncer.failed());
}

TEST(PstBackgroundSync, ARefusedSyncStaysReportedAfterLaterOnesSucceed)
{
    std::atomic<int> calls{0};
    pstsdk::background_sync syncer([&] { return ++calls != 1; });
    EXPECT_FALSE(syncer.failed());
    syncer.request();
    syncer.wait_idle();
    EXPECT_TRUE(syncer.failed());
    syncer.request();
    syncer.wait_idle();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(syncer.failed());
}

TEST(PstBackgroundSync, GoingAwayWaitsForTheRunningSync)
{
    auto gate = std::make_shared<Gate>();
    auto syncer = std::make_unique<pstsdk::background_sync>([gate] { return gate->hold(); });
    syncer->request();
    gate->wait_started(1);
    std::thread releaser([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->release_all();
    });
    // The file closes its descriptor right after this: no sync of it may still run.
    syncer.reset();
    EXPECT_EQ(gate->ended, 1);
    releaser.join();
}

}  // namespace
