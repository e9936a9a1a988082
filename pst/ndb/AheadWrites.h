// Writes a file's runs of new blocks on its worker thread while the writer carries on: the
// system call and its page-cache work were a tenth of a conversion into PST. The writer hands a
// run over and forgets it; what overlaps a run still in flight waits for it, and a run the system
// refused is kept for the writer to write again before it syncs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pst/ndb/BackgroundSync.h"

namespace pstsdk {

class ahead_writes {
public:
    struct run {
        uint64_t location = 0;
        std::vector<uint8_t> bytes;
    };
    // writeAll writes the whole run at its place and says whether it could. It runs on the
    // worker, so it must touch nothing the writer uses.
    using writer = std::function<bool(const run&)>;
    // At most limit bytes of the runs' buffers are in flight: past it the writer waits, so a
    // slow disk never makes the runs pile up in memory.
    // The runs are posted to the worker given to hand, whose end waits for the run being written
    // and drops those still waiting (without a commit the file reads as before whatever became
    // of them): that worker goes first.
    ahead_writes(writer writeAll, uint64_t limit);
    ahead_writes(const ahead_writes&) = delete;
    ahead_writes& operator=(const ahead_writes&) = delete;

    // Hands the run to the worker, after every run and sync asked for before it.
    void hand(background_sync& worker, run r);
    // Returns once no run in flight overlaps the bytes from location on.
    void wait_for(uint64_t location, uint64_t size);
    // Returns once every run handed over has been tried: the runs that failed, in handed order.
    std::vector<run> settle();
    // An empty buffer for the next run, one a written run left when there is one: a new
    // megabyte each time cost as many page faults as the write saved.
    std::vector<uint8_t> take_buffer();

private:
    struct state {
        writer write_all;
        uint64_t limit = 0;
        std::mutex lock;
        std::condition_variable changed;
        // The runs in flight, by their place and length.
        std::vector<std::pair<uint64_t, uint64_t>> in_flight;
        uint64_t bytes_in_flight = 0;
        std::vector<run> failed;
        std::vector<std::vector<uint8_t>> spare;
    };
    bool overlaps(uint64_t location, uint64_t size) const;
    std::shared_ptr<state> m_state;
};

}  // namespace pstsdk
