#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/log/GlobalLog.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"

namespace DraveneCommon {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Copies from the input's current position, turning every CR LF into LF as a text-mode read
// would. False when the output could not take every byte.
bool CopyAsText(FILE* in, FILE* out)
{
    char buffer[65536];
    bool pendingCR = false;
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        char converted[sizeof buffer + 1];
        size_t n = 0;
        for (size_t i = 0; i < got; ++i) {
            char c = buffer[i];
            if (pendingCR) {
                pendingCR = false;
                if (c != '\n')
                    converted[n++] = '\r';
            }
            if (c == '\r') {
                pendingCR = true;
                continue;
            }
            converted[n++] = c;
        }
        if (std::fwrite(converted, 1, n, out) != n)
            return false;
    }
    if (pendingCR && std::fputc('\r', out) == EOF)
        return false;
    return std::ferror(in) == 0;
}

// A new file beside the log, readable by its owner alone: the log's lines may name the user's
// accounts and folders. O_EXCL and O_NOFOLLOW keep anything planted under the name (a link, a
// file) from taking the copy.
FilePtr CreateCopyBeside(const fs::path& log, fs::path& copy)
{
    copy = log.parent_path() / (log.filename().string() + "." + Utilities::GetUUID() + ".tmp");
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return FilePtr();
    FilePtr out(::fdopen(fd, "wb"));
    if (!out)
        ::close(fd);
    return out;
}

}  // namespace

bool TrimLogFile(const std::u16string& path, int64_t cap)
{
    if (cap <= 0)
        return false;
    const fs::path logPath = DVPlatform::ToHostPath(path);
    std::error_code ec;
    if (!fs::is_regular_file(logPath, ec))
        return false;
    const uintmax_t size = fs::file_size(logPath, ec);
    if (ec || static_cast<double>(size) <= static_cast<double>(cap) * 1.2)
        return false;

    FilePtr in(std::fopen(logPath.c_str(), "rb"));
    if (!in)
        return false;
    fs::path tempPath;
    FilePtr out = CreateCopyBeside(logPath, tempPath);
    if (!out)
        return false;

    bool written = std::fwrite("\xEF\xBB\xBF", 1, 3, out.get()) == 3;
    if (written && fseeko(in.get(), static_cast<off_t>(size - static_cast<uintmax_t>(cap)), SEEK_SET) == 0) {
        int c;
        while ((c = std::fgetc(in.get())) != EOF && c != '\n') {
        }
        written = CopyAsText(in.get(), out.get());
    } else {
        written = false;
    }
    in.reset();
    written = (std::fflush(out.get()) == 0) && written;
    written = (std::fclose(out.release()) == 0) && written;

    // A partial copy must never take the log's place.
    if (written)
        fs::rename(tempPath, logPath, ec);
    if (!written || ec) {
        fs::remove(tempPath, ec);
        return false;
    }
    return true;
}

}  // namespace DraveneCommon
