// Change notifications for one folder (optionally with everything below it), read without
// blocking, with names in the system's path form relative to the watched folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ThreadWakeup.h"
#include "platform/WideString.h"

namespace DVPlatform {

struct DirectoryChange {
    enum Action : uint32_t {
        Added = 1,
        Removed = 2,
        Modified = 3,
        RenamedOldName = 4,  // always followed by its RenamedNewName
        RenamedNewName = 5,
        // Changes were lost; whoever watches should look at the whole folder again.
        Overflow = 6,
    };
    Action action;
    WString name;  // relative, backslash separated; empty for Overflow
};

class DirectoryWatch {
public:
    // With subtree, folders below are watched as they appear, and what a new folder already
    // holds is reported as added. Empty with errorCode set when the folder cannot be watched.
    static std::unique_ptr<DirectoryWatch> Open(WStringView folder, bool subtree, int& errorCode);
    ~DirectoryWatch();

    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Everything that has happened since the last read; never blocks.
    std::vector<DirectoryChange> ReadChanges();

    // A descriptor that becomes readable when changes wait.
    int NativeHandle() const;

private:
    struct Impl;
    explicit DirectoryWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The index of a watch with changes waiting, or -1 after the time-out or a wake-up.
int WaitForDirectoryChanges(const std::vector<DirectoryWatch*>& watches,
                            ThreadWakeup& wakeup, int timeoutMilliseconds);

}  // namespace DVPlatform
