#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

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

// Puts `from` in place of `to` without a moment in which `to` is missing. A rename across file
// systems fails with EXDEV: the copy then goes beside the log first and is renamed from there.
bool ReplaceFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link)
        return false;
    std::string name = to.filename().string();
    name.append(".").append(Utilities::GetUUID()).append(".tmp");
    const fs::path beside = to.parent_path() / name;
    if (!fs::copy_file(from, beside, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(beside, ec);
        return false;
    }
    fs::rename(beside, to, ec);
    if (ec) {
        fs::remove(beside, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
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
    fs::path tempDir = fs::temp_directory_path(ec);
    if (ec)
        return false;
    const fs::path tempPath = tempDir / Utilities::GetUUID();
    FilePtr out(std::fopen(tempPath.c_str(), "ab"));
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
    if (!written || !ReplaceFile(tempPath, logPath)) {
        fs::remove(tempPath, ec);
        return false;
    }
    return true;
}

}  // namespace DraveneCommon
