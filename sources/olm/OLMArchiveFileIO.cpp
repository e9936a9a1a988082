/*
 * Gives minizip read-only access to a file through a POSIX descriptor. Opening allocates a state
 * object that travels through the other callbacks as the stream pointer until closing deletes it.
 * A seek only changes `position`; a read starts there, takes its bytes from a window or straight
 * from the file, and moves it on. Because pread ignores the descriptor's own offset, `position`
 * alone says where the stream stands. Nothing here locks, so a stream must not be used by two
 * threads at once.
 */
#include "sources/olm/OLMArchiveFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint64_t kWindowSize = 64 * 1024;

// Holds the file's bytes from `start` up to but not including `start + length`. Near the end of
// the file `length` is smaller than the buffer.
struct OLMReadWindow {
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t lastUse = 0;
    std::unique_ptr<uint8_t[]> data;
};

struct OLMArchiveFile {
    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t uses = 0;
    bool failed = false;
    OLMReadWindow windows[2];
};

OLMArchiveFile* AsArchiveFile(voidpf stream)
{
    return static_cast<OLMArchiveFile*>(stream);
}

voidpf ZCALLBACK OpenOLMArchiveFile(voidpf, const void* filename, int mode)
{
    // Any mode that includes writing is refused.
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_WRITE) != 0)
        return nullptr;
    const int fd = ::open(static_cast<const char*>(filename), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // Only a regular file has the fixed size that the end test and seeks from the end rely on. The
    // descriptor has no owner yet, so it is closed here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto* file = new OLMArchiveFile;
    file->fd = fd;
    file->size = static_cast<uint64_t>(status.st_size);
    return file;
}

// The window that holds `position`, filled from the file when none does; null at the end.
OLMReadWindow* WindowAt(OLMArchiveFile& file, uint64_t position)
{
    for (OLMReadWindow& window : file.windows) {
        if (window.data && position >= window.start && position < window.start + window.length) {
            window.lastUse = ++file.uses;
            return &window;
        }
    }
    if (position >= file.size)
        return nullptr;
    // The window used longest ago is refilled. One never used has lastUse 0, so both get filled
    // before either is replaced.
    OLMReadWindow& oldest =
        file.windows[0].lastUse <= file.windows[1].lastUse ? file.windows[0] : file.windows[1];
    if (!oldest.data)
        oldest.data.reset(new uint8_t[kWindowSize]);
    // Rounded down to a multiple of 4096, so a short step back often stays inside the window.
    // Position 10000 starts the window at 8192, and a full one reaches to 73727.
    const uint64_t start = position & ~(uint64_t(4096) - 1);
    const ssize_t got = ::pread(file.fd, oldest.data.get(), kWindowSize, static_cast<off_t>(start));
    // Too few bytes to reach `position` count as the end of the file; only a negative result is an
    // error.
    if (got <= 0 || start + static_cast<uint64_t>(got) <= position) {
        file.failed = got < 0;
        return nullptr;
    }
    oldest.start = start;
    oldest.length = static_cast<uint64_t>(got);
    oldest.lastUse = ++file.uses;
    return &oldest;
}

uLong ZCALLBACK ReadOLMArchiveFile(voidpf, voidpf stream, void* buffer, uLong size)
{
    OLMArchiveFile& file = *AsArchiveFile(stream);
    auto* out = static_cast<uint8_t*>(buffer);
    uLong done = 0;
    // One call may mix both ways: if 100000 bytes are asked for and pread gives 90000, the
    // remaining 10000 come through a window.
    while (done < size) {
        const uint64_t want = size - done;
        if (want >= kWindowSize) {
            // A large read goes straight to the caller's buffer.
            const ssize_t got = ::pread(file.fd, out + done, want, static_cast<off_t>(file.position));
            if (got < 0)
                file.failed = true;
            if (got <= 0)
                break;
            done += static_cast<uLong>(got);
            file.position += static_cast<uint64_t>(got);
            continue;
        }
        OLMReadWindow* window = WindowAt(file, file.position);
        if (!window)
            break;
        const uint64_t offset = file.position - window->start;
        // Stops at the window's edge; the next round fetches the window that follows.
        const uint64_t count = std::min<uint64_t>(want, window->length - offset);
        std::memcpy(out + done, window->data.get() + offset, count);
        done += static_cast<uLong>(count);
        file.position += count;
    }
    return done;
}

uLong ZCALLBACK WriteOLMArchiveFile(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK TellOLMArchiveFile(voidpf, voidpf stream)
{
    return AsArchiveFile(stream)->position;
}

long ZCALLBACK SeekOLMArchiveFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    OLMArchiveFile& file = *AsArchiveFile(stream);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        // The zip reader steps back by passing a negative step in the unsigned offset (after
        // handing a central record's extra fields to its caller, it goes back over them for their
        // ZIP64 record).
        if (static_cast<int64_t>(offset) < 0) {
            // Negates in unsigned arithmetic: a step of -20 arrives as 2^64 - 20 and becomes 20. A
            // step to before the file's start is refused and leaves the position alone.
            const uint64_t back = ~offset + 1;
            if (back > file.position)
                return -1;
            file.position -= back;
            return 0;
        }
        base = file.position;
        break;
    case ZLIB_FILEFUNC_SEEK_END: base = file.size; break;
    default: return -1;
    }
    // Written as a subtraction because the sum itself could wrap. A position past the end is
    // accepted, and the next read there returns 0 bytes.
    if (offset > UINT64_MAX - base)
        return -1;
    file.position = base + offset;
    return 0;
}

int ZCALLBACK CloseOLMArchiveFile(voidpf, voidpf stream)
{
    OLMArchiveFile* file = AsArchiveFile(stream);
    // The state is deleted whatever close answers, so the stream must not be used again even after
    // an error.
    const int closed = ::close(file->fd);
    delete file;
    return closed;
}

int ZCALLBACK ErrorOLMArchiveFile(voidpf, voidpf stream)
{
    return AsArchiveFile(stream)->failed ? 1 : 0;
}

}  // namespace

void FillOLMArchiveFileFunctions(zlib_filefunc64_def& functions)
{
    functions.zopen64_file = OpenOLMArchiveFile;
    functions.zread_file = ReadOLMArchiveFile;
    functions.zwrite_file = WriteOLMArchiveFile;
    functions.ztell64_file = TellOLMArchiveFile;
    functions.zseek64_file = SeekOLMArchiveFile;
    functions.zclose_file = CloseOLMArchiveFile;
    functions.zerror_file = ErrorOLMArchiveFile;
    // No state is shared between files, and the callbacks ignore this argument.
    functions.opaque = nullptr;
}

}  // namespace DraveneMIMEEngineCommon
