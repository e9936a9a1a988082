#include "core/watch/FSWatcher.h"

#include "core/watch/FSWatcherInternal.h"

namespace DraveneCommon {

FSWatcher::FSWatcher(std::u16string path, std::shared_ptr<NotificationListener> listener)
    : path_(std::move(path)), listener_(std::move(listener))
{
    FSWatcherInternal::AddWatch(path_, listener_);
}

FSWatcher::~FSWatcher()
{
    FSWatcherInternal::RemoveWatch(path_, listener_);
}

}  // namespace DraveneCommon
