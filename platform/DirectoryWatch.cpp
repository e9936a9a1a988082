#include "platform/DirectoryWatch.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/HostPath.h"

namespace DVPlatform {

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ONLYDIR | IN_EXCL_UNLINK;
// The watched folder itself may be a link; links below it are never followed, so a tree with a
// link back up cannot be walked for ever.
constexpr uint32_t kBelowMask = kWatchMask | IN_DONT_FOLLOW;
// Folder trees are walked without recursion, and no deeper than this.
constexpr int kMaxDepth = 128;

struct RawEvent {
    int wd;
    uint32_t mask;
    uint32_t cookie;
    std::string name;
};

std::string Join(const std::string& relative, const std::string& name)
{
    return relative.empty() ? name : relative + "/" + name;
}

bool IsUnder(const std::string& path, const std::string& folder)
{
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

}  // namespace

struct DirectoryWatch::Impl {
    int fd = -1;
    bool subtree = false;
    std::string root;
    // Watch descriptor -> folder relative to the root ("" for the root itself).
    std::unordered_map<int, std::string> folders;
    std::vector<DirectoryChange> changes;

    ~Impl()
    {
        if (fd >= 0)
            close(fd);
    }

    void Report(DirectoryChange::Action action, const std::string& relative)
    {
        changes.push_back({action, FromHostPath(relative)});
    }

    // Watches the folder and, with subtree, every folder below it. With reportContents, every
    // entry found below it is reported as added: it arrived before its folder was watched.
    void WatchTree(const std::string& relative, bool reportContents)
    {
        std::vector<std::pair<std::string, int>> pending{{relative, 0}};
        while (!pending.empty()) {
            auto [folder, depth] = std::move(pending.back());
            pending.pop_back();
            std::string full = folder.empty() ? root : root + "/" + folder;
            int wd = inotify_add_watch(fd, full.c_str(), folder.empty() ? kWatchMask : kBelowMask);
            if (wd < 0)
                continue;
            folders[wd] = folder;
            if (!subtree)
                continue;
            DIR* listing = opendir(full.c_str());
            if (listing == nullptr)
                continue;
            while (dirent* entry = readdir(listing)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                std::string child = Join(folder, entry->d_name);
                if (reportContents)
                    Report(DirectoryChange::Added, child);
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat info {};
                    isFolder = lstat((root + "/" + child).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
                }
                if (isFolder && depth + 1 <= kMaxDepth)
                    pending.emplace_back(child, depth + 1);
            }
            closedir(listing);
        }
    }

    void ForgetTree(const std::string& relative)
    {
        for (auto it = folders.begin(); it != folders.end();) {
            if (!relative.empty() && IsUnder(it->second, relative)) {
                inotify_rm_watch(fd, it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void MoveTree(const std::string& from, const std::string& to)
    {
        for (auto& [wd, folder] : folders)
            if (!from.empty() && IsUnder(folder, from))
                folder = to + folder.substr(from.size());
    }

    std::vector<RawEvent> ReadAll()
    {
        std::vector<RawEvent> events;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            size_t offset = 0;
            // Every length comes from the kernel, but is still checked against what was read.
            while (offset + sizeof(inotify_event) <= static_cast<size_t>(got)) {
                inotify_event header;
                std::memcpy(&header, buffer + offset, sizeof header);
                size_t nameStart = offset + sizeof(inotify_event);
                if (header.len > static_cast<size_t>(got) - nameStart)
                    break;
                const char* name = buffer + nameStart;
                events.push_back({header.wd, header.mask, header.cookie,
                                  std::string(name, strnlen(name, header.len))});
                offset = nameStart + header.len;
            }
        }
        return events;
    }

    void Translate(const std::vector<RawEvent>& events)
    {
        for (size_t i = 0; i < events.size(); ++i) {
            const RawEvent& event = events[i];
            if (event.mask & IN_Q_OVERFLOW) {
                changes.push_back({DirectoryChange::Overflow, {}});
                // Folders made while events were lost are not watched yet; the rescan that the
                // overflow asks for must see their later changes.
                WatchTree({}, false);
                continue;
            }
            auto folder = folders.find(event.wd);
            if (folder == folders.end())
                continue;
            if (event.mask & IN_IGNORED) {
                folders.erase(folder);
                continue;
            }
            if (event.name.empty())
                continue;
            const std::string path = Join(folder->second, event.name);
            const bool isFolder = (event.mask & IN_ISDIR) != 0;
            if (event.mask & IN_CREATE) {
                Report(DirectoryChange::Added, path);
                if (isFolder && subtree)
                    WatchTree(path, true);
            } else if (event.mask & IN_DELETE) {
                Report(DirectoryChange::Removed, path);
            } else if (event.mask & IN_MODIFY) {
                if (!isFolder)
                    Report(DirectoryChange::Modified, path);
            } else if (event.mask & IN_MOVED_FROM) {
                const RawEvent* to = i + 1 < events.size() ? &events[i + 1] : nullptr;
                auto toFolder = to ? folders.find(to->wd) : folders.end();
                if (to && (to->mask & IN_MOVED_TO) && to->cookie == event.cookie &&
                    toFolder != folders.end()) {
                    const std::string newPath = Join(toFolder->second, to->name);
                    Report(DirectoryChange::RenamedOldName, path);
                    Report(DirectoryChange::RenamedNewName, newPath);
                    if (isFolder && subtree)
                        MoveTree(path, newPath);
                    ++i;
                } else {
                    // Moved out of sight: gone, as far as this watch can tell.
                    Report(DirectoryChange::Removed, path);
                    if (isFolder)
                        ForgetTree(path);
                }
            } else if (event.mask & IN_MOVED_TO) {
                Report(DirectoryChange::Added, path);
                if (isFolder && subtree)
                    WatchTree(path, true);
            }
        }
    }
};

DirectoryWatch::DirectoryWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DirectoryWatch::~DirectoryWatch() = default;

std::unique_ptr<DirectoryWatch> DirectoryWatch::Open(WStringView folder, bool subtree,
                                                     int& errorCode)
{
    errorCode = 0;
    auto impl = std::make_unique<Impl>();
    impl->root = ToHostPath(folder);
    while (impl->root.size() > 1 && impl->root.back() == '/')
        impl->root.pop_back();
    impl->subtree = subtree;
    impl->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->fd < 0) {
        errorCode = errno;
        return nullptr;
    }
    int wd = inotify_add_watch(impl->fd, impl->root.c_str(), kWatchMask);
    if (wd < 0) {
        errorCode = errno;
        return nullptr;
    }
    impl->folders[wd] = {};
    impl->WatchTree({}, false);
    return std::unique_ptr<DirectoryWatch>(new DirectoryWatch(std::move(impl)));
}

std::vector<DirectoryChange> DirectoryWatch::ReadChanges()
{
    impl_->Translate(impl_->ReadAll());
    std::vector<DirectoryChange> changes;
    changes.swap(impl_->changes);
    return changes;
}

int DirectoryWatch::NativeHandle() const
{
    return impl_->fd;
}

int WaitForDirectoryChanges(const std::vector<DirectoryWatch*>& watches,
                            ThreadWakeup& wakeup, int timeoutMilliseconds)
{
    std::vector<pollfd> handles;
    handles.reserve(watches.size() + 1);
    for (DirectoryWatch* watch : watches)
        handles.push_back({watch->NativeHandle(), POLLIN, 0});
    handles.push_back({wakeup.NativeHandle(), POLLIN, 0});
    int ready = poll(handles.data(), handles.size(), timeoutMilliseconds);
    if (ready <= 0)
        return -1;
    for (size_t i = 0; i < watches.size(); ++i)
        if (handles[i].revents != 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace DVPlatform
