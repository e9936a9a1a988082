// The one open file of a database. Every byte of the file is read and written through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/WideString.h"

namespace pstsdk {

class ahead_writes;
class background_sync;

class file {
public:
    // Opens the file at a system path, for reading only when readOnly is set; throws
    // std::runtime_error "fopen failed" when it cannot be opened.
    file(const DVWString& path, bool readOnly);
    virtual ~file();
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // Fills the whole buffer from the offset; a short read is std::out_of_range "fread failed".
    virtual size_t read(std::vector<uint8_t>& buffer, uint64_t location);
    // Writes the whole buffer at the offset; a short write is std::out_of_range "fwrite failed".
    // The bytes reach the system at once and the disk with sync.
    virtual size_t write(const std::vector<uint8_t>& buffer, uint64_t location);
    // Hands every write so far to the disk (fdatasync); std::runtime_error "fsync
    // failed" when the system refuses, or refused a sync started by start_writeback. A commit
    // calls it before and after it switches the header.
    virtual void sync();
    // Starts the disk on the writes so far without waiting for them (a sync on a worker thread;
    // advisory: sync still decides), so that a commit's later sync waits for less.
    virtual void start_writeback();
    // Writes the bytes at the offset from the worker thread, while the caller carries on: reads
    // and writes that overlap them wait for them, and sync first waits for all of them and writes
    // again, at once, what the system refused there (a failure then is the one write reports).
    // For bytes no reader needs before the next sync: blocks written ahead of their commit.
    virtual void write_ahead(std::vector<uint8_t> bytes, uint64_t location);
    // An empty buffer to fill for write_ahead: one whose bytes went out already when there is
    // one, so that its memory is used again.
    std::vector<uint8_t> ahead_buffer();

    const DVWString& path() const { return m_filename; }

private:
    // Reads up to size bytes from the offset; answers how many it read (fewer at the end).
    size_t read_some(uint8_t* data, size_t size, uint64_t location);

    DVWString m_filename;
    std::FILE* m_pfile = nullptr;
    // Waits for the bytes written ahead, then writes again what failed there.
    void settle_ahead();
    // Empties the read window when a write overlaps it.
    void forget_window(uint64_t location, uint64_t size);
    background_sync& worker();

    // Made by the first start_writeback or write_ahead: a file only read never starts a thread.
    std::unique_ptr<background_sync> m_background;
    // Made with it; goes after it, once the worker has stopped.
    std::unique_ptr<ahead_writes> m_ahead;
    // The file's bytes around the last small reads: the pages and blocks of one item lie close
    // together, and a system call for each of them cost more than the reading.
    static constexpr size_t read_window = 64 * 1024;
    std::vector<uint8_t> m_window;
    uint64_t m_window_start = 0;
    uint64_t m_last_end = 0;
};

}  // namespace pstsdk
