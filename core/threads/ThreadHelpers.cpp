#include "core/threads/ThreadHelpers.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "core/log/GlobalLog.h"
#include "core/threads/QueuedCall.h"
#include "core/threads/ThreadTargets.h"
#include "platform/Thread.h"

namespace DraveneCommon {

namespace {

// An exception must not unwind into a bare thread or into Qt's event loop, where it ends the
// process; it is logged and the thread goes on.
void RunGuarded(const std::function<void()>& function, const char* where)
{
    try {
        if (!function)
            throw std::bad_function_call();
        function();
    } catch (const std::exception& error) {
        DV_LOG(LogError, "%s ERROR: %s - Unhandled exception while executing a task. [%s]\n",
               where, error.what());
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: %s - Unhandled exception while executing a task.\n", where);
    }
}

}  // namespace

void RunDetached(std::function<void()> function)
{
    auto heapCopy = std::make_unique<std::function<void()>>(std::move(function));
    std::thread worker([job = std::move(heapCopy)] { RunGuarded(*job, "RunDetached"); });
    worker.detach();
}

void PostToObjectThread(QObject* object, std::function<void()> function,
                        ObjectThreadConnection connection)
{
    if (object == nullptr) {
        DV_LOG(LogError, "%s ERROR: PostToObjectThread - No object to run the task on.\n");
        return;
    }
    if (connection == ObjectThreadConnection::BlockingQueued &&
        object->thread() == QThread::currentThread()) {
        // Qt refuses a blocking call into the caller's own thread and the task would be lost.
        RunGuarded(function, "PostToObjectThread");
        return;
    }
    if (connection == ObjectThreadConnection::BlockingQueued) {
        // The caller and the task share data both ways (the task often fills the caller's
        // locals). Qt hands the call over with its own locks, which a thread checker built into
        // our code does not see; the atomic states the same order in a form it does see.
        std::atomic<bool> posted {true};
        posted.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            object,
            [&posted, &function] {
                (void)posted.load(std::memory_order_acquire);
                RunGuarded(function, "PostToObjectThread");
                posted.store(false, std::memory_order_release);
            },
            Qt::BlockingQueuedConnection);
        (void)posted.load(std::memory_order_acquire);
        return;
    }
    QMetaObject::invokeMethod(
        object,
        QueuedCall([function = std::move(function)] { RunGuarded(function, "PostToObjectThread"); }),
        Qt::QueuedConnection);
}

void PostToGuiThread(std::function<void()> function)
{
    PostToObjectThread(GetMainThreadObject(), std::move(function), ObjectThreadConnection::Queued);
}

void PostToNotificationThread(std::function<void()> function)
{
    PostToObjectThread(GetNotificationThreadObject(), std::move(function),
                       ObjectThreadConnection::Queued);
}

void RunOnGuiThreadBlocking(std::function<void()> function)
{
    QObject* mainObject = GetMainThreadObject();
    if (mainObject != nullptr && mainObject->thread() == QThread::currentThread()) {
        function();
        return;
    }
    PostToObjectThread(mainObject, std::move(function), ObjectThreadConnection::BlockingQueued);
}

void SetThreadName(const std::string& name)
{
    DVPlatform::SetCurrentThreadName(name);
}

}  // namespace DraveneCommon
