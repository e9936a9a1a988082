#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace DVPlatform {

namespace {

constexpr mode_t kPrivateMode = 0600;

bool Fail(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return false;
}

}  // namespace

bool PreparePrivateFile(const std::filesystem::path& file, std::string* why)
{
    // Reading is enough to create the file and to set its mode; the open mode passes through the
    // umask, so the mode is set again below.
    int fd = open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kPrivateMode);
    if (fd < 0 && errno == EACCES) {
        // A file of ours that an earlier umask left unreadable: only its mode is looked at.
        fd = open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return Fail(why, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (!ok)
        Fail(why, std::string("cannot be examined: ") + std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        ok = Fail(why, "is not a regular file");
    else if (info.st_uid != getuid())
        ok = Fail(why, "belongs to another user; its mode is left as it is");
    else if ((info.st_mode & 07777) != kPrivateMode) {
        // fchmod does not take a descriptor opened for its path only; the descriptor's entry in
        // /proc names the same file without following the path again.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (fchmod(fd, kPrivateMode) != 0 && (errno != EBADF || chmod(self.c_str(), kPrivateMode) != 0))
            ok = Fail(why, std::string("cannot be made owner-only and writable: ") + std::strerror(errno));
    }
    close(fd);
    return ok;
}

bool ReplacePrivateFile(const std::filesystem::path& file, const std::string& bytes, std::string* why)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::string name = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file 0600 whatever the umask.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(why, std::string("cannot be created: ") + std::strerror(errno));
    auto abandon = [&](const char* step) {
        const std::string reason = std::string(step) + std::strerror(errno);
        close(fd);
        unlink(name.c_str());
        return Fail(why, reason);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return abandon("cannot be written: ");
        done += static_cast<size_t>(wrote);
    }
    if (fsync(fd) != 0)
        return abandon("cannot be flushed: ");
    if (close(fd) != 0) {
        const std::string reason = std::string("cannot be closed: ") + std::strerror(errno);
        unlink(name.c_str());
        return Fail(why, reason);
    }
    if (rename(name.c_str(), file.c_str()) != 0) {
        const std::string reason = std::string("cannot be put in place: ") + std::strerror(errno);
        unlink(name.c_str());
        return Fail(why, reason);
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace DVPlatform
