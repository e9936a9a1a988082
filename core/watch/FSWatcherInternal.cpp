#include "core/watch/FSWatcherInternal.h"

#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"

namespace DraveneCommon {

namespace {

// A released watch is closed at the latest after this wait, even without a wake-up.
constexpr int kPassMilliseconds = 5000;

struct WatchRecord {
    std::u16string path;
    std::weak_ptr<NotificationListener> listener;
    std::unique_ptr<DVPlatform::DirectoryWatch> watch;
    bool fileMode = false;
};

struct WatchState {
    std::mutex lock;
    std::list<std::shared_ptr<WatchRecord>> records;
    bool started = false;
    bool loopRunning = false;
    DVPlatform::ThreadWakeup wakeup;
};

// Never freed: the detached loop thread may outlive static destruction.
WatchState& State()
{
    static WatchState* state = new WatchState();
    return *state;
}

bool SameListener(const std::weak_ptr<NotificationListener>& a,
                  const std::weak_ptr<NotificationListener>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

std::u16string ParentFolder(const std::u16string& path)
{
    size_t cut = path.find_last_of(u'\\');
    if (cut == std::u16string::npos)
        return u".";
    if (cut == 0)
        return u"\\";
    return path.substr(0, cut);
}

std::u16string FileName(const std::u16string& path)
{
    size_t cut = path.find_last_of(u'\\');
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name)
{
    if (!folder.empty() && folder.back() == u'\\')
        return folder + name;
    return folder + u"\\" + name;
}

}  // namespace

void FSWatcherInternal::AddWatch(const std::u16string& path,
                                 std::weak_ptr<NotificationListener> listener)
{
    WatchState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);

    auto record = std::make_shared<WatchRecord>();
    record->path = path;
    record->listener = std::move(listener);
    std::error_code ignored;
    bool isFolder = std::filesystem::is_directory(DVPlatform::ToHostPath(path), ignored);
    record->fileMode = !isFolder;
    const std::u16string folder = isFolder ? path : ParentFolder(path);

    int errorCode = 0;
    record->watch = DVPlatform::DirectoryWatch::Open(folder, isFolder, errorCode);
    if (!record->watch) {
        DV_LOG(LogError, "%s ERROR: FSWatcherInternal::AddWatch - Unable to watch dir %s [%lu] \n",
               DVPlatform::ToUTF8(folder).c_str(), static_cast<unsigned long>(errorCode));
        return;
    }
    state.records.push_back(std::move(record));
    state.started = true;
    if (!state.loopRunning) {
        state.loopRunning = true;
        std::thread loop(&FSWatcherInternal::EventLoop);
        loop.detach();
    } else {
        // The loop waits on the watches it knew; let it take the new one in.
        state.wakeup.Signal();
    }
}

void FSWatcherInternal::RemoveWatch(const std::u16string& path,
                                    const std::weak_ptr<NotificationListener>& listener)
{
    WatchState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.started = true;
    for (auto& record : state.records) {
        if (record->path == path && SameListener(record->listener, listener) &&
            !record->listener.expired()) {
            record->listener.reset();
            break;
        }
    }
    // Closed by the loop at once rather than at the end of its current wait.
    state.wakeup.Signal();
}

void FSWatcherInternal::EventLoop()
{
    SetThreadName("FSWatcher EventLoop");
    WatchState& state = State();
    for (;;) {
        std::vector<std::shared_ptr<WatchRecord>> records;
        {
            std::lock_guard<std::mutex> hold(state.lock);
            state.wakeup.Clear();
            if (state.started) {
                // Closing a record closes its watch.
                state.records.remove_if(
                    [](const auto& record) { return record->listener.expired(); });
            }
            if (state.records.empty()) {
                state.loopRunning = false;
                return;
            }
            records.assign(state.records.begin(), state.records.end());
        }

        std::vector<DVPlatform::DirectoryWatch*> watches;
        for (const auto& record : records)
            watches.push_back(record->watch.get());
        int ready = DVPlatform::WaitForDirectoryChanges(watches, state.wakeup, kPassMilliseconds);
        if (ready < 0)
            continue;

        const auto& record = records[static_cast<size_t>(ready)];
        std::shared_ptr<NotificationListener> listener;
        {
            std::lock_guard<std::mutex> hold(state.lock);
            listener = record->listener.lock();
        }
        // Read in every case, so a dying listener's changes do not keep the wait awake.
        auto changes = record->watch->ReadChanges();
        if (listener)
            DispatchChanges(changes, record->path, record->fileMode, *listener);
    }
}

void FSWatcherInternal::DispatchChanges(const std::vector<DVPlatform::DirectoryChange>& changes,
                                        const std::u16string& watchedPath, bool fileMode,
                                        NotificationListener& listener)
{
    using DVPlatform::DirectoryChange;
    const std::u16string base = fileMode ? ParentFolder(watchedPath) : watchedPath;
    const std::u16string fileName = fileMode ? FileName(watchedPath) : std::u16string();

    for (size_t i = 0; i < changes.size(); ++i) {
        const DirectoryChange& change = changes[i];
        if (change.action == DirectoryChange::Overflow) {
            // Changes were lost: the watched path as a whole has changed, so its owner rescans.
            listener.OnFileModified(watchedPath);
            continue;
        }
        if (fileMode && change.name != fileName) {
            // A rename's new name belongs to its old one and is skipped with it.
            if (change.action == DirectoryChange::RenamedOldName && i + 1 < changes.size())
                ++i;
            continue;
        }
        const std::u16string full = JoinPath(base, change.name);
        switch (change.action) {
        case DirectoryChange::Added:
            listener.OnFileAdded(full);
            break;
        case DirectoryChange::Removed:
            listener.OnFileRemoved(full);
            break;
        case DirectoryChange::Modified:
            listener.OnFileModified(full);
            break;
        case DirectoryChange::RenamedOldName:
            if (i + 1 < changes.size()) {
                listener.OnFileRenamed(full, JoinPath(base, changes[i + 1].name));
                ++i;
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace DraveneCommon
