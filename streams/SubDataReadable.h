// A read-only window on a range of another readable stream. It has no lock and no position of its
// own: locking it locks the source, and its position is the source's position minus the start.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/DataStream.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

class DVSubDataReadable : public DVDataReadable {
public:
    // A window over a window is placed on the inner window's source and stays inside the inner
    // window's range.
    DVSubDataReadable(std::shared_ptr<DVDataReadable> source, uint64_t start, uint64_t length);

    void Lock() override { source_->Lock(); }
    void Unlock() override { source_->Unlock(); }

    // min(source size - start, length); 0 when the start lies at or past the source's end.
    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

    const std::shared_ptr<DVDataReadable>& Source() const { return source_; }
    uint64_t Start() const { return start_; }
    uint64_t Length() const { return length_; }

private:
    std::shared_ptr<DVDataReadable> source_;
    uint64_t start_;
    uint64_t length_;
};

// A copy of the handle that shares its lock holder and reads the window [offset, offset + length)
// of its stream; empty for an empty handle.
LockedData<DVDataReadable> MakeSubDataHandle(const LockedData<DVDataReadable>& handle, uint64_t offset,
                                             uint64_t length);

}  // namespace DraveneMIMEEngineCommon
