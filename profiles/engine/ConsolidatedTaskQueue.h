// A work queue that keeps at most one job per key queued or running. Values that arrive for a key
// while its job waits or runs are collected and handed to that job, or to exactly one further job.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/log/GlobalLog.h"
#include "core/threads/WorkerQueue.h"

namespace VMRAppCommon {

template <typename Key, typename Value, typename Compare = std::owner_less<Key>>
class ConsolidatedTaskQueue : public DraveneCommon::WorkerQueue {
public:
    // The handler gets the values of one batch in arrival order; what it leaves in the vector is
    // handed to the key's next job, ahead of later arrivals.
    using Handler = std::function<void(const Key&, std::vector<Value>&)>;

    ConsolidatedTaskQueue(std::string name, uint64_t maximumWorkers, Handler handler)
        : WorkerQueue(std::move(name), maximumWorkers), handler_(std::move(handler))
    {
    }

    void Enqueue(const Key& key, Value value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto [entry, inserted] = pending_.try_emplace(key);
            entry->second.push_back(std::move(value));
            if (!inserted)
                return;  // the key's job, queued or running, sees the value
        }
        PostJob(key);
    }

    // Keys with a job queued or running.
    size_t PendingCount()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.size();
    }

private:
    void PostJob(const Key& key)
    {
        Post([this, key]() { RunBatch(key); }, false);
    }

    void RunBatch(const Key& key)
    {
        std::vector<Value> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto entry = pending_.find(key);
            if (entry == pending_.end())
                return;
            batch.assign(std::make_move_iterator(entry->second.begin()),
                         std::make_move_iterator(entry->second.end()));
            entry->second.clear();
        }
        // Whatever the handler does, the key's entry is settled below: an entry left behind would
        // keep every later request of the key from starting a job.
        try {
            handler_(key, batch);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ConsolidatedTaskQueue::RunBatch - %s: %s\n",
                   GetName().c_str(), error.what());
            batch.clear();  // served, if badly; running them again would only throw again
        } catch (...) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: ConsolidatedTaskQueue::RunBatch - %s: unknown exception\n",
                   GetName().c_str());
            batch.clear();
        }
        bool again = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto entry = pending_.find(key);
            if (entry == pending_.end())
                return;
            if (!entry->second.empty() || !batch.empty()) {
                entry->second.insert(entry->second.begin(), std::make_move_iterator(batch.begin()),
                                     std::make_move_iterator(batch.end()));
                again = true;
            } else {
                pending_.erase(entry);
            }
        }
        if (again)
            PostJob(key);
    }

    Handler handler_;
    std::mutex mutex_;
    std::map<Key, std::deque<Value>, Compare> pending_;
};

}  // namespace VMRAppCommon
