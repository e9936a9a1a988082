#include "core/threads/WorkerQueue.h"

#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"

namespace DraveneCommon {

namespace {

// The queue whose worker this thread is, so a waiting post from inside one of its own jobs can be
// told apart: queued behind itself, that job would wait for ever.
thread_local const void* servedQueue = nullptr;

// Runs one job as a worker does: an escaping exception is logged, never passed on.
void RunJob(WorkerQueue::Job& job)
{
    try {
        if (!job)
            throw std::bad_function_call();
        job();
    } catch (const std::exception& error) {
        DV_LOG(LogError,
               "%s ERROR: ThreadTaskQueue - Unhandled exception while attempting to execute a "
               "running task. [%s]\n",
               error.what());
    } catch (...) {
        DV_LOG(LogError,
               "%s ERROR: ThreadTaskQueue - Unhandled exception while attempting to execute a "
               "running task.\n");
    }
}

}  // namespace

struct WorkerQueue::State {
    uint64_t running = 0;
    std::deque<Job> jobs;
    std::mutex lock;
    // Signalled by every worker that leaves, so the destructor need not poll.
    std::condition_variable workerLeft;
    std::string name;
    uint64_t maximum = 0;
};

WorkerQueue::WorkerQueue(std::string name, uint64_t maximumWorkers)
    : state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    state_->maximum = maximumWorkers;
}

WorkerQueue::~WorkerQueue()
{
    std::unique_lock<std::mutex> hold(state_->lock);
    // Dropped once the lock is let go: a job may hold the last reference to an object whose
    // destruction asks this queue (or a queue built on its lock) for something.
    std::deque<Job> dropped;
    dropped.swap(state_->jobs);
    hold.unlock();
    dropped.clear();
    hold.lock();
    // The one-second bound only guards against a missed signal; workers signal when they leave.
    while (state_->running != 0)
        state_->workerLeft.wait_for(hold, std::chrono::seconds(1));
}

const std::string& WorkerQueue::GetName() const
{
    return state_->name;
}

bool WorkerQueue::IsCurrentWorker() const
{
    return servedQueue == state_.get();
}

void WorkerQueue::Post(Job job, bool wait)
{
    if (!wait) {
        std::lock_guard<std::mutex> hold(state_->lock);
        PostHeld(std::move(job));
        return;
    }

    if (servedQueue == state_.get()) {
        // One of this queue's own workers: queued, the job would wait for the very thread that
        // waits for it. That is a fault of the caller, stopped where debug builds run; elsewhere
        // the worker runs the job now rather than hang, and says so.
        DV_LOG(LogError, "%s ERROR: WorkerQueue::Post - a job of %s waited for its own queue; run at once\n",
               state_->name.c_str());
        assert(!"a job posted with wait to the queue whose worker runs it");
        RunJob(job);
        return;
    }

    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    auto signalDone = [&] {
        std::lock_guard<std::mutex> hold(doneLock);
        done = true;
        doneSignal.notify_all();
    };
    Post(
        [&, job = std::move(job)]() mutable {
            struct Signal {
                decltype(signalDone)& signal;
                ~Signal() { signal(); }
            } atExit{signalDone};
            job();
        },
        false);
    std::unique_lock<std::mutex> hold(doneLock);
    doneSignal.wait(hold, [&] { return done; });
}

std::mutex& WorkerQueue::QueueLock() const
{
    return state_->lock;
}

void WorkerQueue::PostHeld(Job job)
{
    state_->jobs.push_back(std::move(job));
    if (state_->running < state_->maximum) {
        // Started under the lock so the new worker cannot find the queue before it is counted.
        std::thread worker(&WorkerQueue::WorkerLoop, state_);
        worker.detach();
        ++state_->running;
    }
}

void WorkerQueue::WorkerLoop(std::shared_ptr<State> state)
{
    SetThreadName(state->name);
    servedQueue = state.get();
    for (;;) {
        Job job;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->jobs.empty()) {
                // Leaving in the same hold of the lock as the empty check: a post in between would
                // otherwise wait for a worker that never comes.
                --state->running;
                state->workerLeft.notify_all();
                servedQueue = nullptr;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        RunJob(job);
    }
}

#define DV_PROGRAM_QUEUE(function, name, maximum)                                                  \
    WorkerQueue& function()                                                                        \
    {                                                                                              \
        static WorkerQueue queue(name, maximum);                                                   \
        return queue;                                                                              \
    }

DV_PROGRAM_QUEUE(AppTaskManagerQueue, "AppTaskManagerQueue", 5)
DV_PROGRAM_QUEUE(AutoSnapshotUSBQueue, "AutoSnapshotUSBQueue", 5)
DV_PROGRAM_QUEUE(ProfilePurgeQueue, "ProfilePurgeQueue", 5)
DV_PROGRAM_QUEUE(ProfileSyncSharedQueue, "ProfileSyncSharedQueue", 5)
DV_PROGRAM_QUEUE(ProfileCloudSyncQueue, "ProfileCloudSyncQueue", 5)
DV_PROGRAM_QUEUE(MAPITaskQueue, "com.orvane.mapitaskqueue", 1)

#undef DV_PROGRAM_QUEUE

}  // namespace DraveneCommon
