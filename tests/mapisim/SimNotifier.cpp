/*
 * Matches posted changes against the advise connections on the poster's thread and hands them to
 * the sinks, one at a time, on a single background thread. Post queues one entry per matching
 * connection and Deliver takes them from the front, so a sink gets its notifications in posting
 * order. One mutex guards the connections, the queue and the pause, drop and stop state, and one
 * condition variable announces changes to them. The mutex is not held during OnNotify, so a sink
 * may advise or post from inside it.
 */
#include "tests/mapisim/SimNotifier.h"

#include <chrono>
#include <vector>

namespace mapisim {

namespace {

ENTRYID* AsEntryId(std::string& bytes)
{
    return bytes.empty() ? nullptr : reinterpret_cast<ENTRYID*>(bytes.data());
}

ULONG SizeOf(const std::string& bytes)
{
    return static_cast<ULONG>(bytes.size());
}

}  // namespace

// The thread runs at once and uses the other members, which is why thread_ is declared last in the
// class: the mutex, the queue and the flags exist by then.
Notifier::Notifier() : thread_([this] { Deliver(); }) {}

Notifier::~Notifier()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined before the sinks are released, so that a running OnNotify can finish; what is still
    // queued is not delivered.
    thread_.join();
    for (auto& [number, connection] : connections_)
        connection.sink->Release();
}

ULONG Notifier::Advise(size_t store, const std::string& entryId, ULONG mask, IMAPIAdviseSink* sink)
{
    sink->AddRef();
    std::lock_guard<std::mutex> hold(lock_);
    const ULONG number = nextConnection_++;
    connections_[number] = Connection {store, entryId, mask, sink};
    return number;
}

bool Notifier::Unadvise(ULONG connection)
{
    IMAPIAdviseSink* sink = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found = connections_.find(connection);
        if (found == connections_.end())
            return false;
        sink = found->second.sink;
        connections_.erase(found);
        // What was queued for the connection is not delivered any more.
        std::erase_if(pending_, [connection](const Pending& p) { return p.connection == connection; });
    }
    changed_.notify_all();
    // Released without the mutex, because a last Release can run the sink's destructor, which may
    // call the notifier. A delivery under way holds its own reference, so OnNotify can still be
    // running when this returns.
    sink->Release();
    return true;
}

size_t Notifier::Connections() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return connections_.size();
}

void Notifier::Post(size_t store, const ChangeEvent& event)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& [number, connection] : connections_) {
            if (connection.store != store || !(connection.mask & event.type))
                continue;
            // A move out of a folder matches that folder's connection through oldParent, although
            // parent already names the new folder.
            if (!connection.entryId.empty() && connection.entryId != event.id && connection.entryId != event.parent &&
                connection.entryId != event.oldParent)
                continue;
            pending_.push_back(Pending {number, event});
        }
    }
    changed_.notify_all();
}

void Notifier::Pause()
{
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = true;
}

void Notifier::Resume()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        paused_ = false;
    }
    changed_.notify_all();
}

void Notifier::DropNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Counts queue entries, not events: an event wanted by two connections takes two, so a count
    // of 1 can lose it for one of them only.
    drop_ += count;
}

bool Notifier::WaitIdle()
{
    // An empty queue is not enough, since Deliver removes an entry before it calls the sink;
    // delivering_ covers that gap.
    std::unique_lock<std::mutex> hold(lock_);
    // The bound only keeps a broken test from hanging.
    return changed_.wait_for(hold, std::chrono::seconds(20), [this] { return pending_.empty() && !delivering_; });
}

void Notifier::Deliver()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || (!paused_ && !pending_.empty()); });
        if (stopping_)
            return;
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        const auto connection = connections_.find(next.connection);
        if (drop_ > 0 || connection == connections_.end()) {
            if (drop_ > 0)
                --drop_;
            changed_.notify_all();
            continue;
        }
        IMAPIAdviseSink* sink = connection->second.sink;
        sink->AddRef();
        delivering_ = true;
        hold.unlock();

        // The notification points into the strings of next, so its ids are valid only until
        // OnNotify returns.
        ChangeEvent& event = next.event;
        NOTIFICATION notification {};
        notification.ulEventType = event.type;
        if (event.type == fnevNewMail) {
            notification.info.newmail.cbEntryID = SizeOf(event.id);
            notification.info.newmail.lpEntryID = AsEntryId(event.id);
            notification.info.newmail.cbParentID = SizeOf(event.parent);
            notification.info.newmail.lpParentID = AsEntryId(event.parent);
            notification.info.newmail.ulFlags = MAPI_UNICODE;
            notification.info.newmail.lpszMessageClass = event.messageClass.data();
        } else {
            OBJECT_NOTIFICATION& object = notification.info.obj;
            object.cbEntryID = SizeOf(event.id);
            object.lpEntryID = AsEntryId(event.id);
            object.ulObjType = event.objectType;
            object.cbParentID = SizeOf(event.parent);
            object.lpParentID = AsEntryId(event.parent);
            object.cbOldID = SizeOf(event.oldId);
            object.lpOldID = AsEntryId(event.oldId);
            object.cbOldParentID = SizeOf(event.oldParent);
            object.lpOldParentID = AsEntryId(event.oldParent);
        }
        sink->OnNotify(1, &notification);
        sink->Release();

        hold.lock();
        delivering_ = false;
        changed_.notify_all();
    }
}

}  // namespace mapisim
