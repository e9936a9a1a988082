// The meeting point of one sign-in prompt: the worker waits on it, the GUI thread (the window's
// change to hidden) or the application's end opens it. Shared by the prompt's callbacks, so a
// late callback never reaches a prompt that is gone.
#pragma once

#include <condition_variable>
#include <mutex>

namespace VMRAppCommon {

class SignInPromptGate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return open_; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return open_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// True on the thread of the application object: a prompt must never block it.
bool OnGuiThread();

}  // namespace VMRAppCommon
