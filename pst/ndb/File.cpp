#include "pst/ndb/File.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/HostPath.h"
#include "pst/ndb/AheadWrites.h"
#include "pst/ndb/BackgroundSync.h"

namespace pstsdk {

file::file(const DVWString& path, bool readOnly) : m_filename(path)
{
    const std::string hostPath = DVPlatform::ToHostPath(path);
    m_pfile = std::fopen(hostPath.c_str(), readOnly ? "rb" : "r+b");
    if (m_pfile == nullptr)
        throw std::runtime_error("fopen failed");
}

namespace {

bool DataSync(int fd)
{
    int result = 0;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Writes the whole buffer at the offset; false when the system refused or wrote short.
bool WriteAll(int fd, const uint8_t* data, size_t size, uint64_t location)
{
    size_t count = 0;
    while (count < size) {
        const ssize_t n = ::pwrite(fd, data + count, size - count, off_t(location + count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += size_t(n);
    }
    return count == size;
}

// The bytes a slow disk may leave in flight before the writer waits for it.
constexpr uint64_t ahead_limit = 16u << 20;

}  // namespace

file::~file()
{
    // Its worker syncs and writes this file's descriptor, so it ends before the file is closed.
    m_background.reset();
    m_ahead.reset();
    if (m_pfile != nullptr) {
        std::fflush(m_pfile);
        std::fclose(m_pfile);
    }
}

size_t file::read_some(uint8_t* data, size_t size, uint64_t location)
{
    size_t count = 0;
    while (count < size) {
        const ssize_t n = ::pread(fileno(m_pfile), data + count, size - count, off_t(location + count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        count += size_t(n);
    }
    return count;
}

size_t file::read(std::vector<uint8_t>& buffer, uint64_t location)
{
    // One positioned read per page or block: no seek, no stream buffer in between. A small read
    // next to the one before fills the window instead, and the reads after it come from memory.
    if (location > uint64_t(INT64_MAX) || buffer.size() > uint64_t(INT64_MAX) - location)
        throw std::out_of_range("fseek failed");
    const uint64_t end = location + buffer.size();
    const auto inWindow = [&] {
        return location >= m_window_start && end <= m_window_start + m_window.size();
    };
    if (buffer.size() <= read_window / 4 && !inWindow()) {
        const uint64_t distance = location > m_last_end ? location - m_last_end : m_last_end - location;
        if (distance <= 4 * read_window) {
            if (m_ahead)
                m_ahead->wait_for(location, read_window);
            m_window.resize(read_window);
            m_window.resize(read_some(m_window.data(), read_window, location));  // shorter at the end
            m_window_start = location;
        }
    }
    m_last_end = end;
    if (!buffer.empty() && inWindow()) {
        std::memcpy(buffer.data(), m_window.data() + (location - m_window_start), buffer.size());
        return buffer.size();
    }
    if (m_ahead)
        m_ahead->wait_for(location, buffer.size());
    if (read_some(buffer.data(), buffer.size(), location) != buffer.size())
        throw std::out_of_range("fread failed");
    return buffer.size();
}

size_t file::write(const std::vector<uint8_t>& buffer, uint64_t location)
{
    // One positioned write per page or block, like the reads: no seek, no copy into a stream
    // buffer, and nothing left behind for the flush.
    if (location > uint64_t(INT64_MAX) || buffer.size() > uint64_t(INT64_MAX) - location)
        throw std::out_of_range("fseek failed");
    forget_window(location, buffer.size());
    // Bytes written ahead over the same place land first, as they were asked first.
    if (m_ahead)
        m_ahead->wait_for(location, buffer.size());
    if (!WriteAll(fileno(m_pfile), buffer.data(), buffer.size(), location))
        throw std::out_of_range("fwrite failed");
    return buffer.size();
}

void file::forget_window(uint64_t location, uint64_t size)
{
    // The window never shows bytes older than a write.
    if (location < m_window_start + m_window.size() && location + size > m_window_start)
        m_window.clear();
}

background_sync& file::worker()
{
    if (!m_background) {
        const int fd = fileno(m_pfile);
        m_background = std::make_unique<background_sync>([fd] { return DataSync(fd); });
        m_ahead = std::make_unique<ahead_writes>(
            [fd](const ahead_writes::run& r) { return WriteAll(fd, r.bytes.data(), r.bytes.size(), r.location); },
            ahead_limit);
    }
    return *m_background;
}

void file::write_ahead(std::vector<uint8_t> bytes, uint64_t location)
{
    if (location > uint64_t(INT64_MAX) || bytes.size() > uint64_t(INT64_MAX) - location)
        throw std::out_of_range("fseek failed");
    forget_window(location, bytes.size());
    background_sync& syncer = worker();
    m_ahead->hand(syncer, {location, std::move(bytes)});
}

std::vector<uint8_t> file::ahead_buffer()
{
    return m_ahead ? m_ahead->take_buffer() : std::vector<uint8_t>{};
}

void file::settle_ahead()
{
    if (!m_ahead)
        return;
    // Through write, so that a file that watches its writes sees these too.
    for (const ahead_writes::run& failed : m_ahead->settle())
        write(failed.bytes, failed.location);
}

void file::sync()
{
    settle_ahead();
    const bool synced = DataSync(fileno(m_pfile));
    // A background sync running beside this one may be the one the system tells of a write-back
    // error: its answer is awaited before this one counts.
    if (m_background)
        m_background->wait_idle();
    if (!synced || (m_background && m_background->failed()))
        throw std::runtime_error("fsync failed");
}

void file::start_writeback()
{
    worker().request();
}

}  // namespace pstsdk
