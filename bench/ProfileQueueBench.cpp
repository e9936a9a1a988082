// What a backup request costs: QueueProfileSync for 1, 5 and 50 profiles beside a bare post of
// the same runs to a WorkerQueue of the same size (the goal is at most 1.5 times the bare post)
// and the floor the coalescing's locking sets, and a burst of requests during one run, which must
// end in exactly one further run.

#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/WorkerQueue.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "tests/profiles/engine/MemoryProfile.h"

namespace {

// A profile whose backup run only counts, or waits while the benchmark holds it.
class BenchProfile : public ProfileEngineTest::MemoryProfile {
public:
    BenchProfile() : MemoryProfile(u"bench", "bench-profile", BenchFolder(), VMRAppCommon::ProfileKindBackup) {}

    int SyncWithSource(bool) override
    {
        std::unique_lock<std::mutex> hold(lock_);
        ++runs;
        started_.notify_all();
        released_.wait(hold, [&] { return !holding_; });
        return 0;
    }
    void Hold()
    {
        std::lock_guard<std::mutex> hold(lock_);
        holding_ = true;
    }
    void WaitStarted(int count)
    {
        std::unique_lock<std::mutex> hold(lock_);
        started_.wait(hold, [&] { return runs >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock_);
        holding_ = false;
        released_.notify_all();
    }
    int runs = 0;

private:
    static std::u16string BenchFolder()
    {
        const std::string path = (std::filesystem::temp_directory_path() / "velmoor-profile-bench").string();
        return std::u16string(path.begin(), path.end());
    }
    std::mutex lock_;
    std::condition_variable started_;
    std::condition_variable released_;
    bool holding_ = false;
};

void WaitQueueIdle()
{
    while (VMRAppCommon::ProfileSyncQueue().PendingCount() != 0)
        std::this_thread::yield();
}

// The queue's own lock, reached as a queue built on it does.
class LockedStepsQueue : public DraveneCommon::WorkerQueue {
public:
    using WorkerQueue::PostHeld;
    using WorkerQueue::QueueLock;
    using WorkerQueue::WorkerQueue;
};

// Times `post(queue, run)` per iteration, `run` being the backup run of one of 50 profiles in
// turn, and waits (untimed) until every run has been.
template <typename Post>
void TimePostedRuns(benchmark::State& state, Post post)
{
    std::vector<std::shared_ptr<BenchProfile>> profiles;
    for (int64_t i = 0; i < 50; ++i)
        profiles.push_back(std::make_shared<BenchProfile>());
    LockedStepsQueue queue("BenchQueue", 5);
    std::atomic<int64_t> done {0};
    size_t next = 0;
    for (auto _ : state) {
        post(queue, [&done, profile = profiles[next]] {
            profile->SyncWithSource(false);
            ++done;
        });
        if (++next == profiles.size())
            next = 0;
    }
    queue.Post([] {}, true);
    while (done.load() < static_cast<int64_t>(state.iterations()))
        std::this_thread::yield();
    state.SetItemsProcessed(state.iterations());
}

// Each job is a profile's run, as each request of BM_QueueProfileSync/50 starts one: a job that
// only counted left the other side alone to pay for the runs beside it.
void BM_WorkerQueuePost(benchmark::State& state)
{
    TimePostedRuns(state, [](LockedStepsQueue& queue, auto run) { queue.Post(std::move(run), false); });
}
BENCHMARK(BM_WorkerQueuePost);

// The floor of BM_QueueProfileSync/50, where every request starts a run: the same post of the
// same run with the holds of the queue's lock that the coalescing prescribes and nothing else:
// one to record the request and post its job, and the job's two, to take its batch before the
// run and to settle its key after it.
void BM_PostWithTheQueueLockSteps(benchmark::State& state)
{
    TimePostedRuns(state, [](LockedStepsQueue& queue, auto run) {
        std::lock_guard<std::mutex> hold(queue.QueueLock());
        queue.PostHeld([&queue, run = std::move(run)] {
            { std::lock_guard<std::mutex> batch(queue.QueueLock()); }
            run();
            { std::lock_guard<std::mutex> settle(queue.QueueLock()); }
        });
    });
}
BENCHMARK(BM_PostWithTheQueueLockSteps);

void BM_QueueProfileSync(benchmark::State& state)
{
    std::vector<std::shared_ptr<VMRAppCommon::IVMRProfile>> profiles;
    for (int64_t i = 0; i < state.range(0); ++i)
        profiles.push_back(std::make_shared<BenchProfile>());
    size_t next = 0;
    for (auto _ : state) {
        VMRAppCommon::QueueProfileSync(profiles[next], (next & 1) != 0);
        if (++next == profiles.size())
            next = 0;
    }
    WaitQueueIdle();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueProfileSync)->Arg(1)->Arg(5)->Arg(50);

void BM_RequestsDuringOneRun(benchmark::State& state)
{
    for (auto _ : state) {
        auto profile = std::make_shared<BenchProfile>();
        profile->Hold();
        VMRAppCommon::QueueProfileSync(profile, false);
        profile->WaitStarted(1);
        for (int i = 0; i < 10000; ++i)
            VMRAppCommon::QueueProfileSync(profile, i == 5000);
        profile->Release();
        WaitQueueIdle();
        if (profile->runs != 2)
            state.SkipWithError("10,000 requests during one run did not end in exactly one further run");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RequestsDuringOneRun)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_QueueProfileSync", "BM_WorkerQueuePost", 1.5);
    const double post = t.Seconds("BM_WorkerQueuePost");
    const double floor = t.Seconds("BM_PostWithTheQueueLockSteps");
    if (post > 0 && floor > 0)
        std::printf("(floor: the post with the queue lock's prescribed holds alone, %.2f x BM_WorkerQueuePost's time)\n",
                    floor / post);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
