// What a directory watch tells its listener. Every call has an empty default, so a listener
// overrides only what it needs. Calls come on the "FSWatcher EventLoop" thread: hand real work
// elsewhere.
#pragma once

#include <string>

namespace DraveneCommon {

class NotificationListener {
public:
    virtual ~NotificationListener() = default;
    virtual void OnFileAdded(std::u16string /*path*/) {}
    virtual void OnFileModified(std::u16string /*path*/) {}
    virtual void OnFileRemoved(std::u16string /*path*/) {}
    virtual void OnFileRenamed(std::u16string /*oldPath*/, std::u16string /*newPath*/) {}
};

}  // namespace DraveneCommon
