// The base of every pull filter: a stream whose reads pull bytes from a source stream and
// transform them. Filters chain; locking a filter locks its source, so a filter owns no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/DataStream.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

class DVDataFilter : public DVDataStreamIn {
public:
    explicit DVDataFilter(std::shared_ptr<DVDataStreamIn> source);

    // Locks the source and, when it can seek, puts it back where this filter left it, so two
    // filters over one source can take turns.
    void Lock() override;
    void Unlock() override;

    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;

protected:
    const std::shared_ptr<DVDataStreamIn>& Source() const { return source_; }
    uint64_t Consumed() const { return consumed_; }

    // Reads until `count` bytes came or the source ends; a filter that needs a whole unit of
    // input (a cipher block, a frame header) must not mistake a short read for the end.
    uint64_t ReadFully(void* buffer, uint64_t count);

private:
    std::shared_ptr<DVDataStreamIn> source_;
    LockedData<DVDataStreamIn> handle_;
    uint64_t consumed_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
