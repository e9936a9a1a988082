#include "core/threads/ThreadHelpers.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>
#include <memory>
#include <thread>

#include "core/log/GlobalLog.h"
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
    auto type = connection == ObjectThreadConnection::BlockingQueued
                    ? Qt::BlockingQueuedConnection
                    : Qt::QueuedConnection;
    QMetaObject::invokeMethod(
        object, [function = std::move(function)] { RunGuarded(function, "PostToObjectThread"); },
        type);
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
