// Lets one thread cut another's wait short: a handle the waiting thread polls beside whatever
// else it waits for, signalled from any thread.
#pragma once

namespace DVPlatform {

class ThreadWakeup {
public:
    ThreadWakeup();
    ~ThreadWakeup();
    ThreadWakeup(const ThreadWakeup&) = delete;
    ThreadWakeup& operator=(const ThreadWakeup&) = delete;

    // False when the host gave no handle; Signal and Clear then do nothing.
    bool IsValid() const { return handle_ >= 0; }
    // Any thread: the handle becomes readable until the next Clear.
    void Signal();
    // Forgets signals given so far.
    void Clear();
    int NativeHandle() const { return handle_; }

private:
    int handle_;
};

}  // namespace DVPlatform
