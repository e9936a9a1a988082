// The transfers of one file on an FTP storage space for its data stream: a download (one RETR
// that continues across reads and restarts with REST when the reader jumps) and an appending
// upload (APPE, fed by successive writes and ended by a flush), both on a multi handle of their
// own that runs on the caller's thread.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/ftp/FTPConnection.h"
#include "streams/fs/FTPDrive.h"
#include "streams/transfer/CurlDebugLog.h"

class FTPServerDrive;

class FTPFileStream : public FTPFileTransfer {
public:
    FTPFileStream(std::shared_ptr<FTPServerDrive> drive, std::u16string path);
    // Ends a running upload; bytes that then did not reach the server are logged as lost.
    ~FTPFileStream() override;

    uint64_t GetSize() override { return size_; }
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override;
    uint64_t Append(const void* bytes, uint64_t count) override;
    bool Flush() override;

private:
    static constexpr size_t kBufferSize = 32768;
    static constexpr uint64_t kReadAhead = 16384;

    std::shared_ptr<CURL> MakeEasyHandle();
    bool EnsureMulti();
    // One round: resume the handle, let libcurl work, note whether it finished.
    void Step(CURL* easy, bool& done, CURLcode& result);
    // Waits for socket activity or libcurl's next time-out (at most one second); false when the
    // multi interface fails.
    bool Wait();
    void DropDownload();
    void StartDownload(uint64_t offset);
    bool FinishUpload();

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static size_t DiscardData(char* data, size_t size, size_t count, void* self);

    std::shared_ptr<FTPServerDrive> drive_;
    std::u16string path_;
    bool usable_ = false;
    std::string url_;
    DraveneMIMEEngineCommon::FTPConnection connection_;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote_{nullptr, curl_slist_free_all};
    DVTransfer::CurlDebugState debugState_;
    uint64_t size_ = 0;

    std::vector<char> buffer_ = std::vector<char>(kBufferSize);
    uint64_t bufferStart_ = 0;
    uint64_t bufferLength_ = 0;
    std::mutex bufferLock_;

    std::mutex transferLock_;
    std::shared_ptr<CURLM> multi_;
    std::shared_ptr<CURL> download_;
    bool downloadDone_ = false;
    std::shared_ptr<CURL> upload_;
    bool uploadDone_ = false;
    CURLcode uploadResult_ = CURLE_OK;
    bool closingUpload_ = false;
    const char* pendingNext_ = nullptr;
    const char* pendingEnd_ = nullptr;
    bool uploadFailed_ = false;
    uint64_t unflushed_ = 0;
};
