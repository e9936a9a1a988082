// The single-instance lock: an exclusive flock on a file of the data folder. flock belongs to
// the open file, not the process's whole set of locks (as fcntl locks do), so no other close of
// that file inside the process drops it, and the system drops it with the process.
#pragma once

#include <filesystem>

namespace DVPlatform {

class InstanceLock {
public:
    enum class Result { Owned, HeldElsewhere };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file when missing and tries the lock without waiting. A file that cannot be
    // opened, or any other lock error, throws std::system_error. HeldElsewhere closes the file.
    Result Take(const std::filesystem::path& file);
    // Unlocks and closes; an unlock error throws std::system_error (the file is closed anyway).
    void Release();
    bool IsHeld() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

}  // namespace DVPlatform
