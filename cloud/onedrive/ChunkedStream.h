// One chunk at a time of a source stream, as the body of one chunk request of an upload session.
// The source is read front to back from where it stood when the stream was made.
#pragma once

#include <cstdint>
#include <memory>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

class ChunkedStream : public DVDataReadable {
public:
    ChunkedStream(std::shared_ptr<DVDataReadable> source, int32_t chunkSize);

    // The source's lock: a chunked stream has none of its own.
    void Lock() override { source_->Lock(); }
    void Unlock() override { source_->Unlock(); }

    // The length of the current chunk: the chunk size, or what the source has left after the
    // chunks before it.
    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    // Within the current chunk only (a request reading it again from its start).
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

    // On to the next chunk.
    void NextChunk();

    // The bytes from the source's starting position to its end, and where the current chunk
    // begins among them.
    uint64_t TotalSize_UnLocked();
    uint64_t ChunkOffset() const { return chunkSize_ * chunkIndex_; }
    uint64_t ChunkIndex() const { return chunkIndex_; }

private:
    std::shared_ptr<DVDataReadable> source_;
    uint64_t chunkSize_;
    uint64_t position_ = 0;
    uint64_t chunkIndex_ = 0;
    uint64_t start_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
