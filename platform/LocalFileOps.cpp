#include "platform/LocalFileOps.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
int FlushOneEntry(const std::string& hostPath, bool folder, bool startOnly)
{
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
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

}  // namespace

bool FlushFolderTree(const std::string& hostFolder, std::error_code& error)
{
    error.clear();
    std::vector<std::string> files;
    std::vector<std::string> folders;
    if (!ListTreeForFlush(hostFolder, 0, files, folders, error))
        return false;
    // The writing of every file starts before the first wait, so the disk works on all at once;
    // then the files are waited for, and the folders that name them last.
    for (const std::string& file : files)
        FlushOneEntry(file, false, true);
    for (const std::string& file : files)
        if (const int failed = FlushOneEntry(file, false, false); failed != 0) {
            error = std::error_code(failed, std::generic_category());
            return false;
        }
    for (const std::string& folder : folders)
        if (const int failed = FlushOneEntry(folder, true, false); failed != 0) {
            error = std::error_code(failed, std::generic_category());
            return false;
        }
    return true;
}

}  // namespace DVPlatform
