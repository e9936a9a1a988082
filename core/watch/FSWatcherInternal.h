// The process-wide list of directory watches, served by one thread, "FSWatcher EventLoop", that
// lives while watches exist.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/watch/NotificationListener.h"
#include "platform/DirectoryWatch.h"

namespace DraveneCommon {

class FSWatcherInternal {
public:
    static void AddWatch(const std::u16string& path, std::weak_ptr<NotificationListener> listener);
    static void RemoveWatch(const std::u16string& path,
                            const std::weak_ptr<NotificationListener>& listener);

    // Passes one batch of changes to the listener. The base folder is the watched path, or its
    // parent in file mode, where only changes of the watched file name count.
    static void DispatchChanges(const std::vector<DVPlatform::DirectoryChange>& changes,
                                const std::u16string& watchedPath, bool fileMode,
                                NotificationListener& listener);

private:
    static void EventLoop();
};

}  // namespace DraveneCommon
