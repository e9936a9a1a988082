// Reads of an archive that is only read (versions 1 and 2 are never written or appended to)
// served from one bounded buffer while the file is held open: walking a version-1 archive reads
// an 8-byte prefix and then the rest of every block, about ten small reads per item, which the
// window turns into one read of the file per window's worth of items. Without a hold, or until
// the archive asks for the window, every call goes straight to the stream beneath.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "streams/DataStream.h"

namespace ArchivedStorage {

class ArchiveReadWindow : public DraveneMIMEEngineCommon::DVDataReadable, public DraveneMIMEEngineCommon::DVHoldable {
public:
    // The window's size; reads of at least half of it bypass the window.
    static constexpr uint64_t kWindowBytes = 512 * 1024;

    explicit ArchiveReadWindow(std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> inner);

    // Called by the archive, under the stream's lock, once it knows it will never write the file.
    void UseWindow_UnLocked();

    void Lock() override { inner_->Lock(); }
    void Unlock() override { inner_->Unlock(); }
    uint64_t GetSize_UnLocked() override { return inner_->GetSize_UnLocked(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;
    void HoldOpen_UnLocked() override;
    void ReleaseHold_UnLocked() override;

private:
    bool Windowed() const { return useWindow_ && holds_ > 0; }
    // Loads the window around `position_`; false at or past the end of the file or when the
    // stream gave nothing.
    bool Refill();
    void Leave();

    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> inner_;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    uint64_t windowLength_ = 0;
    // The position while windowed; the stream beneath is positioned only for its own reads.
    uint64_t position_ = 0;
    int holds_ = 0;
    bool useWindow_ = false;
};

}  // namespace ArchivedStorage
