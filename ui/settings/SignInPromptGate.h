// The meeting point of one sign-in prompt: the worker waits on it, the GUI thread (the window's
// change to hidden) or the application's end opens it. Shared by the prompt's callbacks, so a
// late callback never reaches a prompt that is gone.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

class DVBaseWindowModel;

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

// False, and says so in the log, on the GUI thread, where the service's prompt must not wait.
bool SignInPromptMayWait(const std::string& serviceId);
// Shows the prompt's window and waits until its gate opens. False, logged, when the window could
// not be shown.
bool ShowSignInPromptAndWait(const std::string& serviceId, DVBaseWindowModel* window, SignInPromptGate& gate);
// The line that says how the service's prompt closed.
void LogSignInPromptClosed(const std::string& serviceId, bool quitting, bool given);

}  // namespace VMRAppCommon
