// The advise connections of the fake Outlook and the delivery of their notifications on a thread
// of its own, as MAPI delivers them on a thread of its choosing. Tests hold delivery back, drop
// notifications and wait until everything queued has been delivered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/mapi/MAPIInterfaces.h"

namespace mapisim {

// One change, as its notification tells it. Entry ids are their bytes; empty ones are left out.
struct ChangeEvent {
    ULONG type = 0;  // fnev…
    ULONG objectType = 0;
    std::string id;
    std::string parent;
    std::string oldId;
    std::string oldParent;
    std::u16string messageClass;
};

class Notifier {
public:
    Notifier();
    // Stops delivery; sinks still advised are released.
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // A connection for the changes of `store` whose type is in `mask`, of the whole store when
    // `entryId` is empty, else of that object and its direct contents. The sink is kept (one
    // reference) until Unadvise.
    ULONG Advise(size_t store, const std::string& entryId, ULONG mask, IMAPIAdviseSink* sink);
    bool Unadvise(ULONG connection);
    size_t Connections() const;

    // Queues the event for every connection that wants it.
    void Post(size_t store, const ChangeEvent& event);

    void Pause();
    void Resume();
    // The next `count` notifications to be delivered are dropped instead.
    void DropNext(int count);
    // Returns once every queued notification was delivered and its OnNotify returned; false when
    // that took too long (delivery paused, or a sink that never returns).
    bool WaitIdle();
    std::thread::id DeliveryThread() const { return thread_.get_id(); }

private:
    struct Connection {
        size_t store;
        std::string entryId;
        ULONG mask;
        IMAPIAdviseSink* sink;
    };
    struct Pending {
        ULONG connection;
        ChangeEvent event;
    };

    void Deliver();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<ULONG, Connection> connections_;
    ULONG nextConnection_ = 1;
    std::deque<Pending> pending_;
    bool paused_ = false;
    bool delivering_ = false;
    bool stopping_ = false;
    int drop_ = 0;
    std::thread thread_;
};

}  // namespace mapisim
