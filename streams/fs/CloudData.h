// One file on a cloud drive as a local data stream: reads come through a read-ahead window that a
// background download fills, writes go up in chunks of an upload session while they are made (or
// as a whole at the flush, for drives without sessions). The stream speaks to the drive only
// through the CloudDrive operations.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/thread/future.hpp>

#include "streams/BlockListData.h"
#include "streams/ContainerData.h"
#include "streams/DataStream.h"
#include "streams/StreamLock.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/DVPath.h"

namespace DraveneMIMEEngineCommon {

// Throws the drive's DVCloudError when the lookup fails other than with "not found", and
// std::runtime_error "A directory exists with the same name." for a folder. Without a file on the
// drive only writing can create one.
class DVCloudData : public DVDataReadable, public DVDataStreamOut {
public:
    static constexpr uint64_t kBlockSize = 0x40000;
    static constexpr size_t kMaxBlocks = 6;
    static constexpr size_t kKeptBlocks = 3;
    // The most a chunk holds (all but the last of a session). A writer faster than the network
    // would otherwise make each chunk hold all it wrote while the one before went up: a few huge
    // requests, the largest sent at the flush, after the writing, and sent whole again on a
    // failure.
    static constexpr uint64_t kMaxChunk = 32 * kBlockSize;

    explicit DVCloudData(const DVFileSystem::DVPath& path);
    // Flushes unflushed writes (a failure is logged with the bytes lost, never thrown) and waits
    // for a running download.
    ~DVCloudData() override;

    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override;
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override;
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override;
    bool Flush_UnLocked() override;
    uint64_t Seek_UnLocked(int64_t offset, int origin) override;

    void SetProgressCallback(CloudProgressFunction callback);

    const std::shared_ptr<CloudDriveFile>& File() const { return file_; }

    // The next chunk to send, or null. Internal; open for tests of the chunk choice.
    std::shared_ptr<DVDataReadable> GetUploadChunk(bool final);

private:
    class ReadBufWriter;
    friend class ReadBufWriter;

    uint64_t FillWindow(const uint8_t* data, uint64_t n);
    std::vector<uint8_t> NewWindowBlock();
    void SpareWindowBlock(std::vector<uint8_t> block);
    void OnDownloadEnded(boost::future<bool>& transfer);
    void StopDownload(std::unique_lock<std::mutex>& window);
    bool StartDownload(std::unique_lock<std::mutex>& window);
    uint64_t ReadFromWriteBuffer(uint8_t* out, uint64_t count);
    void OpenUploadSession();
    void SendChunk();
    // At the flush: the bytes beyond the last chunk's room go up in chunks of that room first.
    void SendChunksBeforeTheLast();
    bool FlushWithoutSession();
    std::shared_ptr<CloudDriveFolder> ParentFolderOfFile() const;
    std::shared_ptr<CloudDriveFolder> LookUpParentFolder();
    std::shared_ptr<DVByteVectorData> DownloadWhole(bool& ok);
    void ResetWriteBuffer();

    DVStreamLock lock_;
    int64_t position_ = 0;

    // The read-ahead window, shared with the download's sink under windowLock_.
    std::mutex windowLock_;
    std::condition_variable windowSignal_;
    int64_t windowStart_ = 0;
    int64_t windowEnd_ = 0;
    std::vector<std::vector<uint8_t>> blocks_;
    // Blocks dropped from the window, taken again before new ones are made.
    std::vector<std::vector<uint8_t>> spareBlocks_;
    // The window end that the reader sleeps for: INT64_MAX while none sleeps, 0 for any byte.
    int64_t readerWants_ = INT64_MAX;
    std::atomic<bool> stop_{false};
    bool downloadRunning_ = false;
    bool downloadValue_ = true;
    bool downloadAdvanced_ = true;
    std::exception_ptr downloadError_;
    boost::future<void> downloadContinuation_;

    // The upload session and its last chunk; the chunk's outcome is set by its continuation.
    CloudUploadSession session_;
    std::mutex chunkLock_;
    std::condition_variable chunkSignal_;
    bool chunkRunning_ = false;
    bool chunkFailedHard_ = false;
    boost::future<void> chunkContinuation_;
    uint64_t uploaded_ = 0;
    // Bytes written since the last successful flush. Blocks, so that a stream of hundreds of
    // megabytes is never copied as it grows, and chunks share its bytes instead of copying them.
    std::shared_ptr<DVBlockListData> writeBuffer_;
    // The drive part of the file: its recorded size, or the length actually downloaded when an
    // append re-sends the file and the two differ.
    uint64_t drivePart_ = 0;

    DVFileSystem::DVPath path_;
    std::shared_ptr<CloudDrive> drive_;
    std::shared_ptr<CloudDriveFile> file_;
    CloudProgressFunction progress_;
};

}  // namespace DraveneMIMEEngineCommon
