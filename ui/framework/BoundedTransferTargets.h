// Response-body targets for the update's transfers: a capped memory buffer, and a file opened
// only when it is new (never through a link) and capped in size.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "streams/DataStream.h"

namespace VMRAppCommon {

class CappedMemoryOut : public DraveneMIMEEngineCommon::DVDataStreamOut {
public:
    explicit CappedMemoryOut(size_t cap) : cap_(cap) {}
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    // Past the cap nothing is taken, which ends the transfer as failed.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override { return true; }
    std::string Text();

private:
    std::recursive_mutex lock_;
    std::string bytes_;
    size_t cap_;
};

class ExclusiveFileOut : public DraveneMIMEEngineCommon::DVDataStreamOut {
public:
    // Creates folder/name (0600) with O_EXCL|O_NOFOLLOW; IsOpen tells whether it worked.
    ExclusiveFileOut(const std::string& folder, const std::string& name, uint64_t cap);
    ~ExclusiveFileOut() override;
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override;
    bool IsOpen() const { return fd_ >= 0; }
    // Syncs and closes; false when a write or the close failed.
    bool Close();
    const std::string& Path() const { return path_; }

private:
    std::recursive_mutex lock_;
    std::string path_;
    int fd_ = -1;
    uint64_t written_ = 0;
    uint64_t cap_;
    bool failed_ = false;
};

}  // namespace VMRAppCommon
