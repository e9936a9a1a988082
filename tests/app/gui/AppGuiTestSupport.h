// One offscreen application for the whole program, made by CreateApplication as the program makes
// it, with its folders and preferences in a temporary home; bounded waits for GUI work.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <functional>
#include <thread>

namespace VelmoorAppTest {

// Processes GUI events until the condition holds; false after 20 s.
inline bool UntilTrue(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline void DrainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the step on another thread and waits for it.
inline void OnWorker(const std::function<void()>& step)
{
    std::thread worker(step);
    worker.join();
}

}  // namespace VelmoorAppTest
