// Moving work off the calling thread: detached threads, and queued calls on the thread that owns
// a Qt object (the GUI thread or the notification thread).
#pragma once

#include <functional>
#include <string>

class QObject;

namespace DraveneCommon {

// The connection types of a queued call, with Qt's own values.
enum class ObjectThreadConnection : int {
    Queued = 2,          // runs later on the object's thread
    BlockingQueued = 3,  // runs on the object's thread before the call returns
};

// Runs the function on a new detached thread. An exception that escapes it is logged.
void RunDetached(std::function<void()> function);

// Runs the function on the thread that owns the object. A blocking call made on that very
// thread runs the function at once instead of waiting for itself.
void PostToObjectThread(QObject* object, std::function<void()> function,
                        ObjectThreadConnection connection);

// Queued call on the GUI thread.
void PostToGuiThread(std::function<void()> function);
// Queued call on the notification thread.
void PostToNotificationThread(std::function<void()> function);
// Runs the function on the GUI thread and returns after it has run; on the GUI thread itself,
// calls it directly.
void RunOnGuiThreadBlocking(std::function<void()> function);

// Names the calling thread for debuggers and process listings.
void SetThreadName(const std::string& name);

}  // namespace DraveneCommon
