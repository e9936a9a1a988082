// Outlook's messaging interface on this host. Outlook is never installed here, so initialising
// reports failure and nothing needs releasing; the calls are counted so that a caller can tell
// whether MAPI was touched at all.
#pragma once

#include <cstdint>

namespace DVPlatform {

// Initialises MAPI on the calling thread after checking that Outlook is installed; false here
// (Outlook not installed).
bool MAPISilentAutoInit();

// Uninitialises MAPI on the calling thread when Outlook is installed; nothing to do here.
void MAPIUninitializeIfOutlookInstalled();

// Initialises MAPI for the life of the guard when asked to, and releases what it initialised.
class MAPIInitGuard {
public:
    explicit MAPIInitGuard(bool initialize = true);
    ~MAPIInitGuard();
    MAPIInitGuard(const MAPIInitGuard&) = delete;
    MAPIInitGuard& operator=(const MAPIInitGuard&) = delete;

    bool IsInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
};

// How many of the calls above this process has made.
uint64_t MAPICallCount();

}  // namespace DVPlatform
