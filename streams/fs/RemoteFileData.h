// Data streams over one remote file, on an FTP server or a cloud drive. They reach the file only
// through their drive's operations, so the path layer opens remote files like local ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "streams/DataStream.h"
#include "streams/StreamLock.h"
#include "streams/fs/DVPath.h"

class FTPDrive;
class FTPFileTransfer;

namespace DraveneMIMEEngineCommon {

// Position and size bookkeeping shared by both remote streams.
class DVRemoteFileData : public DVDataReadable, public DVDataStreamOut {
public:
    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override { return size_; }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override { return true; }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

protected:
    virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) = 0;
    virtual uint64_t WriteAt(uint64_t offset, const void* bytes, uint64_t count) = 0;

    uint64_t size_ = 0;

private:
    uint64_t position_ = 0;
    DVStreamLock lock_;
};

// Size 0 when the remote file is missing or empty.
class DVFTPData : public DVRemoteFileData {
public:
    DVFTPData(std::shared_ptr<FTPDrive> drive, std::u16string path);
    ~DVFTPData() override;

    // Appends at the end of the server file; the size grows by the accepted bytes only and the
    // read position stays.
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    // False when bytes written since the last flush did not all reach the server.
    bool Flush_UnLocked() override;

protected:
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override;
    uint64_t WriteAt(uint64_t offset, const void* bytes, uint64_t count) override;

private:
    std::shared_ptr<FTPDrive> drive_;
    std::u16string path_;
    std::shared_ptr<FTPFileTransfer> transfer_;
};

}  // namespace DraveneMIMEEngineCommon

// The cloud stream has its own file; the path layer opens both kinds through this header.
#include "streams/fs/CloudData.h"
