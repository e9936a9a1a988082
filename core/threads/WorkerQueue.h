// A named first-in, first-out queue of jobs served by up to N detached threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace DraveneCommon {

class WorkerQueue {
public:
    using Job = std::function<void()>;

    WorkerQueue(std::string name, uint64_t maximumWorkers);
    // Drops the jobs still waiting and returns once every worker has left.
    ~WorkerQueue();

    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Appends the job and starts a worker while fewer than the maximum run. With wait, returns
    // once the job has run, whether it returned or threw. A waiting post from one of the queue's
    // own workers would wait for itself: debug builds stop on it; others log it and run the job
    // at once on that worker.
    void Post(Job job, bool wait);

    const std::string& GetName() const;

    // Whether the calling thread is one of this queue's workers (running one of its jobs).
    bool IsCurrentWorker() const;

protected:
    // The queue's lock, for derived queues to guard their own state with, and a post without wait
    // made while the caller holds it: one hold of the lock for their bookkeeping and the job.
    std::mutex& QueueLock() const;
    void PostHeld(Job job);

private:
    struct State;
    static void WorkerLoop(std::shared_ptr<State> state);

    // Workers hold the state too, so the last one may still be unwinding when the queue is gone.
    std::shared_ptr<State> state_;
};

// The program's own queues, made on first use and drained at process exit.
WorkerQueue& AppTaskManagerQueue();
WorkerQueue& AutoSnapshotUSBQueue();
WorkerQueue& ProfilePurgeQueue();
WorkerQueue& ProfileSyncSharedQueue();
WorkerQueue& ProfileCloudSyncQueue();
// Every MAPI operation runs here, one at a time, always posted with wait.
WorkerQueue& MAPITaskQueue();

}  // namespace DraveneCommon
