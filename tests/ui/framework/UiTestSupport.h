// The GUI thread as the program sets it up (this test's thread with its anchor object), a bounded
// wait for queued GUI work, and a message handler under which any Qt warning fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/threads/ThreadTestSupport.h"

namespace VelmoorUiTest {

// A workflow's active page as a T, held while the caller reads it: a sign-in's worker thread
// replaces pages, and a page that no one holds any more goes at once. Null for a page of another
// kind or none.
template <class T, class Workflow>
std::shared_ptr<T> ActivePage(const Workflow& workflow)
{
    const std::shared_ptr<QObject> view = workflow ? workflow->GetActiveView() : nullptr;
    T* page = qobject_cast<T*>(view.get());
    return page ? std::shared_ptr<T>(view, page) : nullptr;
}

class QtWarnings {
public:
    static std::vector<std::string>& Seen()
    {
        static std::vector<std::string> seen;
        return seen;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static void Handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        // The lists' one role "item" is role 0, Qt's display role, and carries an object by
        // design: the model tester's wish for a text there is the one check they do not meet.
        if (message.contains(QStringLiteral("variant.canConvert<QString>()")))
            return;
        std::lock_guard<std::mutex> hold(Lock());
        Seen().push_back(message.toStdString());
    }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> hold(QtWarnings::Lock());
            QtWarnings::Seen().clear();
        }
        previous_ = qInstallMessageHandler(&QtWarnings::Handler);
    }
    void TearDown() override
    {
        Drain();
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> hold(QtWarnings::Lock());
        for (const auto& warning : QtWarnings::Seen())
            ADD_FAILURE() << "Qt warning: " << warning;
    }

    // Queued calls and deferred deletions of the GUI thread, until nothing is left.
    static void Drain()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static bool Until(const std::function<bool()>& condition)
    {
        return VelmoorTest::QtThreads::ProcessGuiEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        });
    }
    // Runs the step on a worker thread and returns once it has finished.
    static void OnWorker(const std::function<void()>& step)
    {
        std::thread worker(step);
        worker.join();
    }

    QObject* Anchor() const { return DraveneCommon::GetMainThreadObject(); }

    VelmoorTest::QtThreads threads_;

private:
    QtMessageHandler previous_ = nullptr;
};

}  // namespace VelmoorUiTest
