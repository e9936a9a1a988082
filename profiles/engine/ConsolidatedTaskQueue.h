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
        spare_.reserve(kSpareEntries);
    }

    void Enqueue(const Key& key, Value value)
    {
        std::lock_guard<std::mutex> lock(QueueLock());
        auto entry = pending_.lower_bound(key);
        if (entry != pending_.end() && !pending_.key_comp()(key, entry->first)) {
            entry->second.values.push_back(std::move(value));
            return;  // the key's job, queued or running, sees the value
        }
        if (spare_.empty()) {
            entry = pending_.emplace_hint(entry, key, Entry {});
        } else {
            auto node = std::move(spare_.back());
            spare_.pop_back();
            node.key() = key;
            entry = pending_.insert(entry, std::move(node));
        }
        entry->second.values.push_back(std::move(value));
        PostJob(key);
    }

    // Drops the key's job while it still waits for a worker, so that it never starts; a job that
    // already runs is left to its handler. True when a waiting job was dropped.
    bool Withdraw(const Key& key)
    {
        std::lock_guard<std::mutex> lock(QueueLock());
        auto entry = pending_.find(key);
        if (entry == pending_.end() || entry->second.running)
            return false;
        Settle(entry);
        return true;
    }

    // Keys with a job queued or running.
    size_t PendingCount()
    {
        std::lock_guard<std::mutex> lock(QueueLock());
        return pending_.size();
    }

private:
    // With the queue's lock held.
    void PostJob(const Key& key)
    {
        PostHeld([this, key]() { RunBatch(key); });
    }

    void RunBatch(const Key& key)
    {
        std::vector<Value> batch;
        batch.reserve(1);  // allocated before the lock is taken; a batch is mostly one request
        {
            std::lock_guard<std::mutex> lock(QueueLock());
            auto entry = pending_.find(key);
            // Withdrawn; or withdrawn and asked for again, and the job posted since runs it.
            if (entry == pending_.end() || entry->second.running)
                return;
            entry->second.running = true;
            batch.assign(std::make_move_iterator(entry->second.values.begin()),
                         std::make_move_iterator(entry->second.values.end()));
            entry->second.values.clear();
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
        std::lock_guard<std::mutex> lock(QueueLock());
        auto entry = pending_.find(key);
        if (entry == pending_.end())
            return;
        entry->second.running = false;
        if (!entry->second.values.empty() || !batch.empty()) {
            entry->second.values.insert(entry->second.values.begin(), std::make_move_iterator(batch.begin()),
                                        std::make_move_iterator(batch.end()));
            PostJob(key);
        } else {
            Settle(entry);
        }
    }

    struct Entry {
        std::deque<Value> values;
        bool running = false;
    };

    using Pending = std::map<Key, Entry, Compare>;

    // With the queue's lock held: the key's entry leaves the map, and its node, key dropped and
    // values cleared, is kept for a later key, so that the lock is not held for the allocations.
    void Settle(typename Pending::iterator entry)
    {
        auto node = pending_.extract(entry);
        if (spare_.size() == kSpareEntries)
            return;
        node.key() = Key {};
        node.mapped().values.clear();
        node.mapped().running = false;
        spare_.push_back(std::move(node));
    }

    static constexpr size_t kSpareEntries = 64;

    Handler handler_;
    // Guarded by the queue's lock.
    Pending pending_;
    std::vector<typename Pending::node_type> spare_;
};

}  // namespace VMRAppCommon
