// Shared by the thread, notification, timer and watch tests: a captured global log, the Qt
// threads that the application would hand to core, and a bounded wait for work on other threads.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "tests/support/LogCapture.h"

namespace VelmoorTest {

// The thread tests look at errors and diagnostics only.
class CapturedLog : public LogCapture {
public:
    CapturedLog() : LogCapture(500) {}
};

// A flag that other threads raise and a test waits for. The bound only keeps a broken build from
// hanging; passing tests never come near it.
class Latch {
public:
    explicit Latch(int count = 1) : count_(count) {}
    void CountDown()
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (count_ > 0 && --count_ == 0)
            signal_.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        return signal_.wait_for(hold, std::chrono::seconds(20), [&] { return count_ == 0; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return count_ == 0;
    }

private:
    std::mutex lock_;
    std::condition_variable signal_;
    int count_;
};

// The GUI-thread object (this test's thread) and a started notification thread moved to itself,
// as the application sets them up.
class QtThreads {
public:
    QtThreads()
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "velmoor_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication* app = new QCoreApplication(argc, argv);
            (void)app;
        }
        mainObject_ = GuiThreadAnchor();
        notificationThread_ = std::make_unique<QThread>();
        notificationThread_->start();
        notificationThread_->moveToThread(notificationThread_.get());
        DraveneCommon::SetMainThreadObject(mainObject_);
        DraveneCommon::SetNotificationThreadObject(notificationThread_.get());
    }
    ~QtThreads()
    {
        DrainNotificationThread();
        DraveneCommon::SetMainThreadObject(nullptr);
        DraveneCommon::SetNotificationThreadObject(nullptr);
        notificationThread_->quit();
        notificationThread_->wait();
        // Models whose last owner let go on another thread are deleted later on this one, and
        // such a model can own models that are also the GUI-thread object's children: deleted
        // now, while those children live, they let go of them before the children go (left for
        // the next test's event loop, they freed them a second time).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Calls still posted to the GUI-thread object can hold models that the object also has as
        // children: dropped while those children live, they let go of them before the children
        // go.
        QCoreApplication::removePostedEvents(mainObject_);
        while (!mainObject_->children().isEmpty())
            delete mainObject_->children().first();
    }

    QThread* NotificationThread() const { return notificationThread_.get(); }

    // Returns once everything queued to the notification thread so far has run.
    void DrainNotificationThread()
    {
        auto done = std::make_shared<Latch>();
        DraveneCommon::PostToNotificationThread([done] { done->CountDown(); });
        done->Wait();
    }

    // Runs the GUI thread's queued calls until the condition holds, a minute at most: a whole run
    // (an import, a backup of a few profiles) that takes seconds alone took over twenty under the
    // sanitizers on a machine every core of which was busy.
    static bool ProcessGuiEventsUntil(const std::function<bool()>& condition)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

private:
    // One object for every test of the process, never freed: a detached worker of a test that
    // ended may have taken it just before the test let it go, and posts its answer to it
    // afterwards. To a freed object that answer crashed the next test's first event loop.
    static QObject* GuiThreadAnchor()
    {
        static QObject* anchor = new QObject();
        return anchor;
    }

    QObject* mainObject_ = nullptr;
    std::unique_ptr<QThread> notificationThread_;
};

// Threads of this process that carry the name, read from the kernel's own list.
inline int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName == name)
            ++count;
    }
    closedir(tasks);
    return count;
}

// Bounded wait until exactly `count` threads carry the name.
inline bool WaitForThreadsNamed(const std::string& name, int count)
{
    for (int i = 0; i < 20000; ++i) {
        if (CountThreadsNamed(name) == count)
            return true;
        std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline bool WaitForNoThreadNamed(const std::string& name)
{
    for (int i = 0; i < 20000; ++i) {
        if (CountThreadsNamed(name) == 0)
            return true;
        std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace VelmoorTest
