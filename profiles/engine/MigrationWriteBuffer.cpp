#include "profiles/engine/MigrationWriteBuffer.h"

#include <algorithm>
#include <cstring>

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

MigrationWriteBuffer::MigrationWriteBuffer(std::shared_ptr<DVDataReadWrite> file) : file_(std::move(file)) {}

MigrationWriteBuffer::~MigrationWriteBuffer()
{
    // What an abandoned write left is written as an unbuffered one would have been; the archive's
    // next opening or the migration's clean-up deals with it.
    file_->Lock();
    WriteGathered();
    file_->Unlock();
}

bool MigrationWriteBuffer::WriteGathered()
{
    if (gathered_.empty())
        return !failed_;
    const uint64_t end = gatheredAt_ + gathered_.size();
    bool written = !failed_ && gatheredAt_ <= static_cast<uint64_t>(INT64_MAX) &&
                   file_->Seek_UnLocked(static_cast<int64_t>(gatheredAt_), DVSeekBegin) == gatheredAt_;
    if (written)
        written = file_->Write_UnLocked(gathered_.data(), gathered_.size()) == gathered_.size();
    gathered_.clear();
    if (written)
        NoteWrittenUpTo(end);
    if (!written) {
        failed_ = true;
        return false;
    }
    return file_->Seek_UnLocked(0, DVSeekCurrent) == end;
}

uint64_t MigrationWriteBuffer::GetSize_UnLocked()
{
    // Asked before every item: a file not yet opened answers by looking its path up each time.
    // Only this object writes the new file, and writes never shorten it.
    if (!sizeKnown_) {
        fileSize_ = file_->GetSize_UnLocked();
        sizeKnown_ = true;
    }
    return gathered_.empty() ? fileSize_ : std::max(fileSize_, gatheredAt_ + gathered_.size());
}

void MigrationWriteBuffer::NoteWrittenUpTo(uint64_t end)
{
    if (sizeKnown_)
        fileSize_ = std::max(fileSize_, end);
}

uint64_t MigrationWriteBuffer::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!WriteGathered())
        return 0;
    return file_->Read_UnLocked(buffer, count);
}

uint64_t MigrationWriteBuffer::Seek_UnLocked(int64_t offset, int origin)
{
    if (!gathered_.empty()) {
        const uint64_t end = gatheredAt_ + gathered_.size();
        // A seek to where the gathered bytes end (the next item's place) keeps gathering.
        if ((origin == DVSeekBegin && offset >= 0 && static_cast<uint64_t>(offset) == end) ||
            (origin == DVSeekCurrent && offset == 0))
            return end;
        WriteGathered();
    }
    return file_->Seek_UnLocked(offset, origin);
}

uint64_t MigrationWriteBuffer::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (failed_ || count == 0)
        return 0;
    if (!gathered_.empty() && gathered_.size() + count > kBufferBytes && !WriteGathered())
        return 0;
    if (count >= kBufferBytes) {
        // Too large to gather: it goes out as it is, after what was gathered before it.
        const uint64_t at = file_->Seek_UnLocked(0, DVSeekCurrent);
        const uint64_t written = file_->Write_UnLocked(bytes, count);
        if (written != count)
            failed_ = true;
        NoteWrittenUpTo(at + written);
        return written;
    }
    if (gathered_.empty()) {
        gathered_.reserve(kBufferBytes);
        gatheredAt_ = file_->Seek_UnLocked(0, DVSeekCurrent);
    }
    const auto* at = static_cast<const uint8_t*>(bytes);
    gathered_.insert(gathered_.end(), at, at + count);
    return count;
}

bool MigrationWriteBuffer::Flush_UnLocked()
{
    return WriteGathered() && file_->Flush_UnLocked();
}

void MigrationWriteBuffer::HoldOpen_UnLocked()
{
    if (auto* holdable = dynamic_cast<DVHoldable*>(file_.get()))
        holdable->HoldOpen_UnLocked();
}

void MigrationWriteBuffer::ReleaseHold_UnLocked()
{
    // The file may close when the hold ends: nothing stays gathered past it.
    WriteGathered();
    if (auto* holdable = dynamic_cast<DVHoldable*>(file_.get()))
        holdable->ReleaseHold_UnLocked();
}

}  // namespace VMRAppCommon
