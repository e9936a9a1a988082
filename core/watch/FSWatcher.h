// Watches a folder (with everything below it) or one file for as long as the object lives.
#pragma once

#include <memory>
#include <string>

#include "core/watch/NotificationListener.h"

namespace DraveneCommon {

class FSWatcher {
public:
    // The path is in the system's own form. The watcher keeps its listener alive.
    FSWatcher(std::u16string path, std::shared_ptr<NotificationListener> listener);
    ~FSWatcher();

    FSWatcher(const FSWatcher&) = delete;
    FSWatcher& operator=(const FSWatcher&) = delete;

private:
    std::u16string path_;
    std::shared_ptr<NotificationListener> listener_;
};

}  // namespace DraveneCommon
