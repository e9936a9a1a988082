#include "pst/ndb/AheadWrites.h"

#include <algorithm>
#include <utility>

namespace pstsdk {

namespace {

// Buffers kept for the next runs: a write-ahead stretch is a few runs of a megabyte.
constexpr size_t spare_buffers = 4;

}  // namespace

ahead_writes::ahead_writes(writer writeAll, uint64_t limit) : m_state(std::make_shared<state>())
{
    m_state->write_all = std::move(writeAll);
    m_state->limit = limit;
}

bool ahead_writes::overlaps(uint64_t location, uint64_t size) const
{
    return std::any_of(m_state->in_flight.begin(), m_state->in_flight.end(), [&](const auto& range) {
        return range.first < location + size && location < range.first + range.second;
    });
}

void ahead_writes::hand(background_sync& worker, run r)
{
    const uint64_t location = r.location;
    const uint64_t size = r.bytes.size();
    // What the run holds in memory, not the bytes it writes: a small run in a large buffer
    // counts as the buffer.
    const uint64_t held = r.bytes.capacity();
    {
        std::unique_lock<std::mutex> hold(m_state->lock);
        // Two runs over the same bytes land in the order they were handed: the worker is one
        // thread, first in first out.
        m_state->changed.wait(hold, [&] {
            return m_state->bytes_in_flight == 0 || m_state->bytes_in_flight + held <= m_state->limit;
        });
        m_state->in_flight.emplace_back(location, size);
        m_state->bytes_in_flight += held;
    }
    // The task holds the state: the worker may still be on it while this object goes.
    worker.post([state = m_state, r = std::move(r), held]() mutable {
        const bool written = state->write_all(r);
        std::lock_guard<std::mutex> hold(state->lock);
        const auto at = std::find(state->in_flight.begin(), state->in_flight.end(),
                                  std::make_pair(r.location, uint64_t(r.bytes.size())));
        if (at != state->in_flight.end())
            state->in_flight.erase(at);
        state->bytes_in_flight -= held;
        if (!written) {
            state->failed.push_back(std::move(r));
        } else if (state->spare.size() < spare_buffers) {
            r.bytes.clear();
            state->spare.push_back(std::move(r.bytes));
        }
        state->changed.notify_all();
    });
}

void ahead_writes::wait_for(uint64_t location, uint64_t size)
{
    std::unique_lock<std::mutex> hold(m_state->lock);
    m_state->changed.wait(hold, [&] { return !overlaps(location, size); });
}

std::vector<uint8_t> ahead_writes::take_buffer()
{
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->spare.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(m_state->spare.back());
    m_state->spare.pop_back();
    return buffer;
}

std::vector<ahead_writes::run> ahead_writes::settle()
{
    std::unique_lock<std::mutex> hold(m_state->lock);
    m_state->changed.wait(hold, [&] { return m_state->in_flight.empty(); });
    return std::exchange(m_state->failed, {});
}

}  // namespace pstsdk
