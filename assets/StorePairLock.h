// The locks of two stores held together, as one store maps its items against another's.
#pragma once

#include <mutex>

#include "assets/AssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

// Both store locks for as long as it lives. They are taken at once, so that two mappings in
// opposite directions cannot deadlock; a store mapped against itself is locked once.
class StorePairLock {
public:
    StorePairLock(AssetStoreBase& mine, AssetStoreBase& theirs)
        : mine_(mine.GetStoreLock(), std::defer_lock), theirs_(theirs.GetStoreLock(), std::defer_lock)
    {
        if (&mine == &theirs)
            mine_.lock();
        else
            std::lock(mine_, theirs_);
    }

private:
    std::unique_lock<std::recursive_mutex> mine_;
    std::unique_lock<std::recursive_mutex> theirs_;
};

}  // namespace DraveneMIMEEngineCommon
