// Syncs one file on a worker thread when asked, so that the disk puts the writes so far down
// while the writer carries on: a commit's own sync then waits for its last stretch only. On this
// kind of disk a sync waits in proportion to the bytes written since the one before, even when
// they were handed to the disk long ago, so starting the write-back alone saves little.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "core/threads/WorkerQueue.h"

namespace pstsdk {

class background_sync {
public:
    // syncOnce syncs the file and says whether it succeeded.
    explicit background_sync(std::function<bool()> syncOnce);
    // Returns once a sync that is running has ended; one still waiting is dropped.
    ~background_sync() = default;
    background_sync(const background_sync&) = delete;
    background_sync& operator=(const background_sync&) = delete;

    // Asks for a sync; while one waits to start, asking again adds nothing.
    void request();
    // Whether a sync of the worker has failed. It stays said: the system reports a write-back
    // error once for an open file, to whichever sync asks first, so the writer's next sync
    // would otherwise succeed over bytes that never reached the disk.
    bool failed() const { return m_state->failed; }
    // Returns once every sync asked for so far has ended.
    void wait_idle();
    // Runs the task on the same worker, after every task and sync asked for before it.
    void post(std::function<void()> task);

private:
    struct state {
        std::function<bool()> sync_once;
        std::atomic<bool> waiting{false};
        std::atomic<bool> failed{false};
    };
    std::shared_ptr<state> m_state;
    // Last: it goes first, and waits for its worker, which holds the state too.
    DraveneCommon::WorkerQueue m_queue;
};

}  // namespace pstsdk
