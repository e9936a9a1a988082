// The file a migrated archive is written into, seen through one buffer: an item goes out as its
// block, then two writes for every property, each a system call that extends the file. Appends
// gather here and reach the file in large writes; any other access writes them first. Nothing is
// relied on before the archive's index flush, which writes the buffer and then syncs the file,
// so a write that fails in the buffer's flush fails that flush as it would have failed an item.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "streams/DataStream.h"

namespace VMRAppCommon {

class MigrationWriteBuffer : public DraveneMIMEEngineCommon::DVDataReadWrite, public DraveneMIMEEngineCommon::DVHoldable {
public:
    static constexpr uint64_t kBufferBytes = 1024 * 1024;

    explicit MigrationWriteBuffer(std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> file);
    ~MigrationWriteBuffer() override;

    void Lock() override { file_->Lock(); }
    void Unlock() override { file_->Unlock(); }
    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override;
    void HoldOpen_UnLocked() override;
    void ReleaseHold_UnLocked() override;

private:
    // Writes what is gathered at its place; false once any write failed (later writes refused).
    bool WriteGathered();
    void NoteWrittenUpTo(uint64_t end);

    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> file_;
    std::vector<uint8_t> gathered_;
    // Where the gathered bytes belong in the file; while bytes are gathered the position is
    // their end.
    uint64_t gatheredAt_ = 0;
    uint64_t fileSize_ = 0;
    bool sizeKnown_ = false;
    bool failed_ = false;
};

}  // namespace VMRAppCommon
