#include "pst/ndb/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/HostPath.h"

namespace pstsdk {

file::file(const DVWString& path, bool readOnly) : m_filename(path)
{
    const std::string hostPath = DVPlatform::ToHostPath(path);
    m_pfile = std::fopen(hostPath.c_str(), readOnly ? "rb" : "r+b");
    if (m_pfile == nullptr)
        throw std::runtime_error("fopen failed");
}

file::~file()
{
    if (m_pfile != nullptr) {
        std::fflush(m_pfile);
        std::fclose(m_pfile);
    }
}

size_t file::read(std::vector<uint8_t>& buffer, uint64_t location)
{
    // One positioned read per page or block: no seek, no stream buffer in between.
    if (location > uint64_t(INT64_MAX))
        throw std::out_of_range("fseek failed");
    size_t count = 0;
    while (count < buffer.size()) {
        const ssize_t n = ::pread(fileno(m_pfile), buffer.data() + count, buffer.size() - count, off_t(location + count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += size_t(n);
    }
    if (count != buffer.size())
        throw std::out_of_range("fread failed");
    return count;
}

size_t file::write(const std::vector<uint8_t>& buffer, uint64_t location)
{
    // One positioned write per page or block, like the reads: no seek, no copy into a stream
    // buffer, and nothing left behind for the flush.
    if (location > uint64_t(INT64_MAX) || buffer.size() > uint64_t(INT64_MAX) - location)
        throw std::out_of_range("fseek failed");
    size_t count = 0;
    while (count < buffer.size()) {
        const ssize_t n = ::pwrite(fileno(m_pfile), buffer.data() + count, buffer.size() - count, off_t(location + count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += size_t(n);
    }
    if (count != buffer.size())
        throw std::out_of_range("fwrite failed");
    return count;
}

void file::sync()
{
    int result = 0;
    do {
        result = ::fdatasync(fileno(m_pfile));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw std::runtime_error("fsync failed");
}

void file::start_writeback()
{
    // Failures are left to the sync, which reports them.
    (void)::sync_file_range(fileno(m_pfile), 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace pstsdk
