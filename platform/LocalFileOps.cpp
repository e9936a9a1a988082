#include "platform/LocalFileOps.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace DVPlatform {

namespace {

std::error_code LastError()
{
    return std::error_code(errno, std::generic_category());
}

bool IsFolder(const std::string& hostPath)
{
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CreatePrivateFolder(const std::string& hostPath, std::error_code& error)
{
    error.clear();
    if (::mkdir(hostPath.c_str(), 0700) == 0) {
        // mkdir's mode passes through the umask: a restrictive one (0277) would leave a folder the
        // owner cannot write into, and the next level could not be made.
        if (::chmod(hostPath.c_str(), 0700) == 0)
            return true;
        error = LastError();
        return false;
    }
    if (errno == EEXIST && IsFolder(hostPath))
        return false;
    error = LastError();
    return false;
}

bool CreatePrivateFolderTree(const std::string& hostPath, std::error_code& error)
{
    error.clear();
    // Every prefix that ends before a separator, then the whole path.
    std::vector<std::string> prefixes;
    for (size_t i = 1; i < hostPath.size(); ++i) {
        if (hostPath[i] == '/' && hostPath[i - 1] != '/')
            prefixes.push_back(hostPath.substr(0, i));
    }
    std::string whole = hostPath;
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    if (!whole.empty())
        prefixes.push_back(whole);
    bool created = false;
    for (const auto& prefix : prefixes) {
        if (CreatePrivateFolder(prefix, error)) {
            created = true;
        } else if (error) {
            return false;
        }
    }
    return created;
}

void AddOwnerWrite(const std::string& hostPath, std::error_code& error)
{
    error.clear();
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0) {
        error = LastError();
        return;
    }
    if ((info.st_mode & S_IWUSR) != 0)
        return;
    if (::chmod(hostPath.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0)
        error = LastError();
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::error_code& error)
{
    error.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        error = LastError();
        return false;
    }
    // File systems without the flag: a hard link fails atomically on an existing target.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    error = LastError();
    return false;
}

namespace {

// Deeper trees are not ones the program copied; the limit keeps a crafted tree off the stack.
constexpr int kMaxFlushedTreeDepth = 256;

// Lists the tree's files and folders; no descriptor stays open, so a tree of any number of files
// stays within the process's limit.
bool ListTreeForFlush(const std::string& hostPath, int depth, std::vector<std::string>& files,
                      std::vector<std::string>& folders, std::error_code& error)
{
    if (depth > kMaxFlushedTreeDepth) {
        error = std::make_error_code(std::errc::too_many_links);
        return false;
    }
    struct stat info {};
    if (::lstat(hostPath.c_str(), &info) != 0) {
        error = LastError();
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        // Links, pipes and devices hold no data of the tree (and opening a pipe would wait).
        if (S_ISREG(info.st_mode))
            files.push_back(hostPath);
        return true;
    }
    folders.push_back(hostPath);
    std::vector<std::string> names;
    DIR* folder = ::opendir(hostPath.c_str());
    if (folder == nullptr) {
        error = LastError();
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : names)
        if (!ListTreeForFlush(hostPath + "/" + name, depth + 1, files, folders, error))
            return false;
    return true;
}

// 0, or the errno of the open or the flush. Special files that cannot be flushed count as done.
// Entries of a tree are never reached through a link; the folder that holds a tree may be one.
int FlushOneEntry(const std::string& hostPath, bool folder, bool startOnly, bool throughLink = false)
{
    const int fd = ::open(hostPath.c_str(),
                          O_RDONLY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW) | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return errno;
    int result = 0;
    if (startOnly) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    } else {
        do {
            result = folder ? ::fsync(fd) : ::fdatasync(fd);
        } while (result != 0 && errno == EINTR);
        result = result == 0 || errno == EINVAL ? 0 : errno;
    }
    ::close(fd);
    return result;
}

// Waits for the entries on several threads at once: a lone waiter hands the disk one flush at a
// time, and on a busy disk each one queues behind the other writers anew. The first failure is
// reported; the entries not yet started then are left.
int FlushEntriesTogether(const std::vector<std::string>& entries, bool folders)
{
    constexpr size_t kFlushThreads = 8;
    std::atomic<size_t> next {0};
    std::atomic<int> firstFailure {0};
    auto work = [&] {
        for (size_t index = next++; index < entries.size() && firstFailure.load() == 0; index = next++)
            if (const int failed = FlushOneEntry(entries[index], folders, false); failed != 0) {
                int none = 0;
                firstFailure.compare_exchange_strong(none, failed);
            }
    };
    std::vector<std::thread> helpers;
    const size_t threads = std::min(kFlushThreads, entries.size());
    try {
        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers only make the wait longer.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return firstFailure.load();
}

}  // namespace

void StartFolderTreeWriteback(const std::string& hostFolder) noexcept
{
    try {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::error_code error;
        ListTreeForFlush(hostFolder, 0, files, folders, error);
        for (const std::string& file : files)
            FlushOneEntry(file, false, true);
    } catch (const std::bad_alloc&) {
        // Only a head start for the flush that follows.
    }
}

bool FlushFolderTree(const std::string& hostFolder, std::error_code& error)
{
    return FlushFolderTrees({hostFolder}, error);
}

bool FlushFolderTrees(const std::vector<std::string>& hostFolders, std::error_code& error)
{
    error.clear();
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const std::string& hostFolder : hostFolders)
        if (!ListTreeForFlush(hostFolder, 0, files, folders, error))
            return false;
    // A tree's own name lies in the folder above it, which file systems without an ordered
    // journal do not put on disk with the tree.
    std::vector<std::string> parents;
    for (const std::string& hostFolder : hostFolders) {
        const size_t slash = hostFolder.find_last_of('/');
        if (slash == std::string::npos)
            continue;
        std::string parent = slash == 0 ? std::string("/") : hostFolder.substr(0, slash);
        if (std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(std::move(parent));
    }
    // The writing of every file starts before the first wait, so the disk works on all at once;
    // then the files are waited for, and the folders that name them last.
    for (const std::string& file : files)
        FlushOneEntry(file, false, true);
    int failed = FlushEntriesTogether(files, false);
    if (failed == 0)
        failed = FlushEntriesTogether(folders, true);
    for (size_t i = 0; failed == 0 && i < parents.size(); ++i)
        failed = FlushOneEntry(parents[i], true, false, true);
    if (failed != 0) {
        error = std::error_code(failed, std::generic_category());
        return false;
    }
    return true;
}

}  // namespace DVPlatform
