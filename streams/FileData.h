// Data streams over local files: opened lazily at the first read or write, with their own position
// and size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "streams/DataStream.h"
#include "streams/StreamLock.h"

namespace DVPlatform {
class SharedFile;
}

namespace DraveneMIMEEngineCommon {

// Modes decide the sharing requested while the file is open and whether a write may create it:
// 0 others may read and write, no creation; 1 exclusive for this read/write open, creates;
// 2 exclusive, others may neither read nor write, creates. In mode 0 the file is opened for
// reading only until the first write: a source that is only read is never opened for writing.
class DVFileData : public DVDataReadWrite, public DVResetable {
public:
    DVFileData(std::u16string path, int32_t mode);
    ~DVFileData() override;

    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;
    void Reset_UnLocked() override;

    // Creates the file, which must not exist yet, and keeps it open for the writes that follow
    // (one open where creating and then opening took two). 0, or the errno of the failure
    // (EEXIST when the name is taken).
    int CreateNew_UnLocked();

    const std::u16string& Path() const { return path_; }
    int32_t Mode() const { return mode_; }

private:
    bool Open(bool create, bool forWriting);
    void LogOpenFailure(int error) const;

    std::u16string path_;
    int32_t mode_;
    std::unique_ptr<DVPlatform::SharedFile> file_;
    int64_t position_ = 0;
    int64_t size_ = 0;
    // Set by a failed write: later writes are refused until the file is closed.
    int writeError_ = 0;
    // The file is open for reading only (mode 0 before its first write).
    bool readOnly_ = false;
    DVStreamLock lock_;
};

// For shared reading: closes the file again after every read or write, so other processes and
// stream objects can use it in between. Always mode 0.
class DVFileDataShared : public DVFileData, public DVHoldable {
public:
    explicit DVFileDataShared(std::u16string path);

    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;

    // While at least one hold is taken the file stays open between reads and writes: a reader of
    // many small blocks pays one open instead of one per block. Releasing the last hold closes it.
    void HoldOpen_UnLocked() override;
    void ReleaseHold_UnLocked() override;

private:
    void CloseUnlessHeld();

    int holds_ = 0;
};

// Narrow path text in the system code page to a wide path string.
std::u16string ToWidePath(std::string_view narrow);

}  // namespace DraveneMIMEEngineCommon
