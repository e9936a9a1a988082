#include "pst/ndb/File.h"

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

void file::seek(uint64_t location)
{
    // A refused write leaves the error flag set; it must not fail the next transfer.
    std::clearerr(m_pfile);
    if (location > uint64_t(INT64_MAX) || fseeko(m_pfile, off_t(location), SEEK_SET) != 0)
        throw std::out_of_range("fseek failed");
}

size_t file::read(std::vector<uint8_t>& buffer, uint64_t location)
{
    // One positioned read per page or block: no seek, no stream buffer in between. Writes still
    // waiting in the stream's buffer reach the file first.
    if (m_unflushed) {
        std::fflush(m_pfile);
        m_unflushed = false;
    }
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
    seek(location);
    m_unflushed = true;
    const size_t count = std::fwrite(buffer.data(), 1, buffer.size(), m_pfile);
    if (count != buffer.size())
        throw std::out_of_range("fwrite failed");
    return count;
}

void file::sync()
{
    if (std::fflush(m_pfile) != 0)
        throw std::runtime_error("fsync failed");
    m_unflushed = false;
    int result = 0;
    do {
        result = ::fdatasync(fileno(m_pfile));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw std::runtime_error("fsync failed");
}

}  // namespace pstsdk
