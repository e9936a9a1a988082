#include "pst/ndb/BackgroundSync.h"

#include <utility>

namespace pstsdk {

background_sync::background_sync(std::function<bool()> syncOnce)
    : m_state(std::make_shared<state>()), m_queue("PST background sync", 1)
{
    m_state->sync_once = std::move(syncOnce);
}

void background_sync::request()
{
    if (m_state->waiting.exchange(true))
        return;
    m_queue.Post(
        [held = m_state] {
            // Cleared before the sync starts: writes made while it runs are then asked for again.
            held->waiting = false;
            if (!held->sync_once())
                held->failed = true;
        },
        false);
}

void background_sync::wait_idle()
{
    m_queue.Post([] {}, true);
}

void background_sync::post(std::function<void()> task)
{
    m_queue.Post(std::move(task), false);
}

}  // namespace pstsdk
