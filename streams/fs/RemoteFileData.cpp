/*
 * Turns sequential reads, writes and seeks on a remote file into requests at explicit offsets. The
 * base class keeps the position and size and reaches the file through ReadAt and WriteAt. The FTP
 * class serves these from a streaming transfer when the drive gave one at construction, else by
 * path through the drive. The _UnLocked methods take no lock themselves; Lock and Unlock go around
 * them.
 */
#include "streams/fs/RemoteFileData.h"

#include <algorithm>
#include <stdexcept>

#include "streams/fs/FTPDrive.h"

namespace DraveneMIMEEngineCommon {

uint64_t DVRemoteFileData::Read_UnLocked(void* buffer, uint64_t count)
{
    // A seek may leave the position past the end, where size_ - position_ below would wrap to a
    // huge count.
    if (position_ >= size_ || count == 0)
        return 0;
    const uint64_t wanted = std::min(count, size_ - position_);
    // With size 100, position 90 and count 50, 10 bytes are requested, and a larger reported
    // result is cut to 10.
    const uint64_t got = std::min(ReadAt(position_, buffer, wanted), wanted);
    position_ += got;
    return got;
}

uint64_t DVRemoteFileData::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (count == 0)
        return 0;
    const uint64_t stored = std::min(WriteAt(position_, bytes, count), count);
    position_ += stored;
    size_ = std::max(size_, position_);
    return stored;
}

uint64_t DVRemoteFileData::Seek_UnLocked(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case DVSeekBegin: base = 0; break;
    case DVSeekCurrent: base = static_cast<int64_t>(position_); break;
    case DVSeekEnd: base = static_cast<int64_t>(size_); break;
    default: return position_;
    }
    int64_t target = 0;
    // Overflow saturates by the offset's sign. Position 5 with offset -8 gives -3, which becomes
    // 0.
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : INT64_MAX;
    position_ = target < 0 ? 0 : static_cast<uint64_t>(target);
    return position_;
}

DVFTPData::DVFTPData(std::shared_ptr<FTPDrive> drive, std::u16string path) : drive_(std::move(drive)), path_(std::move(path))
{
    if (!drive_)
        throw std::runtime_error("DVFTPData - no FTP connection");
    transfer_ = drive_->OpenFileTransfer(path_);
    size_ = transfer_ ? transfer_->GetSize() : drive_->GetFileSize(path_);
}

// The transfer ends (and reports unflushed loss) when its last owner goes.
DVFTPData::~DVFTPData() = default;

uint64_t DVFTPData::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (!transfer_)
        return DVRemoteFileData::Write_UnLocked(bytes, count);
    // position_ is left alone, so reading goes on where it was while the file grows.
    const uint64_t stored = count == 0 ? 0 : std::min(transfer_->Append(bytes, count), count);
    size_ += stored;
    return stored;
}

bool DVFTPData::Flush_UnLocked()
{
    return transfer_ ? transfer_->Flush() : true;
}

uint64_t DVFTPData::ReadAt(uint64_t offset, void* buffer, uint64_t count)
{
    return transfer_ ? transfer_->ReadAt(offset, buffer, count) : drive_->ReadFileBytes(path_, offset, buffer, count);
}

// The streaming transfer always appends at the end of the server file, whatever the position.
uint64_t DVFTPData::WriteAt(uint64_t offset, const void* bytes, uint64_t count)
{
    return transfer_ ? transfer_->Append(bytes, count) : drive_->WriteFileBytes(path_, offset, bytes, count);
}

}  // namespace DraveneMIMEEngineCommon
