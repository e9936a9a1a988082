#include "cloud/ftp/FTPFileStream.h"

#include <algorithm>
#include <cstring>

#include "cloud/ftp/FTPPathText.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "core/log/GlobalLog.h"

using namespace DraveneMIMEEngineCommon;

FTPFileStream::FTPFileStream(std::shared_ptr<FTPServerDrive> drive, std::u16string path)
    : drive_(std::move(drive)), path_(std::move(path))
{
    // A name holding CR, LF or NUL would end the command it is sent in: such a file is refused.
    usable_ = drive_ && IsSafeFTPPath(path_);
    if (!usable_)
        return;
    std::string urlPath = FTPURLPath(path_);
    if (urlPath.empty() || urlPath.front() != '/')
        urlPath.insert(urlPath.begin(), '/');
    url_ = drive_->GetBaseURL() + urlPath;
    connection_ = drive_->GetConnection();
    if (drive_->QueryFeatures(nullptr) && drive_->GetFeatureText().find("utf8") != std::string::npos)
        quote_.reset(curl_slist_append(nullptr, "*OPTS UTF8 ON"));

    std::shared_ptr<CURL> probe = MakeEasyHandle();
    if (!probe)
        return;
    curl_easy_setopt(probe.get(), CURLOPT_WRITEFUNCTION, &FTPFileStream::DiscardData);
    curl_easy_setopt(probe.get(), CURLOPT_NOBODY, 1L);
    const CURLcode probed = curl_easy_perform(probe.get());
    drive_->ReportOutcome(probed);
    if (probed == CURLE_OK) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(probe.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            size_ = static_cast<uint64_t>(length);
    }
}

FTPFileStream::~FTPFileStream()
{
    if (upload_) {
        const uint64_t pending = unflushed_;
        if (!Flush())
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: FTPFileStream::~FTPFileStream - %llu written bytes did not reach the server\n",
                   static_cast<unsigned long long>(pending));
    } else if (uploadFailed_ && unflushed_ > 0) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: FTPFileStream::~FTPFileStream - %llu written bytes did not reach the server\n",
               static_cast<unsigned long long>(unflushed_));
    }
    DropDownload();
}

std::shared_ptr<CURL> FTPFileStream::MakeEasyHandle()
{
    std::shared_ptr<CURL> easy(curl_easy_init(), curl_easy_cleanup);
    CURL* handle = easy.get();
    if (handle == nullptr)
        return nullptr;
    curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
    if (quote_)
        curl_easy_setopt(handle, CURLOPT_QUOTE, quote_.get());
    ApplyFTPConnection(handle, connection_);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &FTPFileStream::DiscardData);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    DVTransfer::InstallMaskingDebugLog(handle, &debugState_);
    return easy;
}

bool FTPFileStream::EnsureMulti()
{
    if (!multi_)
        multi_.reset(curl_multi_init(), curl_multi_cleanup);
    return multi_ != nullptr;
}

void FTPFileStream::Step(CURL* easy, bool& done, CURLcode& result)
{
    curl_easy_pause(easy, CURLPAUSE_CONT);
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
        done = true;
        result = CURLE_RECV_ERROR;
        return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            done = true;
            result = message->data.result;
            drive_->ReportOutcome(result);
        }
    }
}

bool FTPFileStream::Wait()
{
    long timeout = -1;
    curl_multi_timeout(multi_.get(), &timeout);
    const int wait = timeout < 0 || timeout > 1000 ? 1000 : static_cast<int>(timeout);
    // curl_multi_poll has no fd_set, so descriptors above FD_SETSIZE work.
    return curl_multi_poll(multi_.get(), nullptr, 0, wait, nullptr) == CURLM_OK;
}

void FTPFileStream::DropDownload()
{
    if (download_ && multi_)
        curl_multi_remove_handle(multi_.get(), download_.get());
    download_.reset();
    std::lock_guard<std::mutex> hold(bufferLock_);
    bufferStart_ = 0;
    bufferLength_ = 0;
}

void FTPFileStream::StartDownload(uint64_t offset)
{
    if (download_) {
        curl_multi_remove_handle(multi_.get(), download_.get());
    } else {
        download_ = MakeEasyHandle();
        if (!download_)
            return;
        curl_easy_setopt(download_.get(), CURLOPT_WRITEFUNCTION, &FTPFileStream::WriteCallback);
        curl_easy_setopt(download_.get(), CURLOPT_WRITEDATA, this);
    }
    curl_easy_setopt(download_.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    {
        std::lock_guard<std::mutex> hold(bufferLock_);
        bufferStart_ = offset;
        bufferLength_ = 0;
    }
    downloadDone_ = false;
    if (curl_multi_add_handle(multi_.get(), download_.get()) != CURLM_OK)
        downloadDone_ = true;
}

uint64_t FTPFileStream::ReadAt(uint64_t offset, void* buffer, uint64_t count)
{
    if (!usable_ || count == 0)
        return 0;
    std::lock_guard<std::mutex> transfer(transferLock_);
    if (upload_)
        FinishUpload();
    if (!EnsureMulti())
        return 0;
    auto* target = static_cast<char*>(buffer);
    uint64_t copied = 0;
    bool restart = true;
    {
        std::lock_guard<std::mutex> hold(bufferLock_);
        // A transfer that stopped short (or broke) is started again at the offset.
        restart = !download_ || offset < bufferStart_ || offset > bufferStart_ + bufferLength_ ||
                  (downloadDone_ && offset == bufferStart_ + bufferLength_);
        if (!restart) {
            // Bytes before the offset are consumed.
            const uint64_t skip = offset - bufferStart_;
            std::memmove(buffer_.data(), buffer_.data() + skip, bufferLength_ - skip);
            bufferStart_ = offset;
            bufferLength_ -= skip;
        }
    }
    if (restart)
        StartDownload(offset);
    if (!download_)
        return 0;
    CURLcode result = CURLE_OK;
    while (copied < count) {
        uint64_t available = 0;
        {
            std::lock_guard<std::mutex> hold(bufferLock_);
            available = bufferLength_;
        }
        if (available == 0 || (available < std::min(count - copied, kReadAhead) && !downloadDone_)) {
            if (downloadDone_ && available == 0)
                break;
            Step(download_.get(), downloadDone_, result);
            std::lock_guard<std::mutex> hold(bufferLock_);
            available = bufferLength_;
            const uint64_t want = std::min(count - copied, kReadAhead);
            if (available < want && !downloadDone_) {
                // Nothing new this round: wait for the sockets.
                if (!Wait())
                    break;
                continue;
            }
        }
        std::lock_guard<std::mutex> hold(bufferLock_);
        const uint64_t n = std::min(count - copied, bufferLength_);
        std::memcpy(target + copied, buffer_.data(), n);
        std::memmove(buffer_.data(), buffer_.data() + n, bufferLength_ - n);
        bufferLength_ -= n;
        bufferStart_ += n;
        copied += n;
    }
    return copied;
}

size_t FTPFileStream::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    auto* stream = static_cast<FTPFileStream*>(self);
    const size_t bytes = size * count;
    std::lock_guard<std::mutex> hold(stream->bufferLock_);
    if (stream->bufferLength_ + bytes > kBufferSize)
        return CURL_WRITEFUNC_PAUSE;
    std::memcpy(stream->buffer_.data() + stream->bufferLength_, data, bytes);
    stream->bufferLength_ += bytes;
    return bytes;
}

size_t FTPFileStream::ReadCallback(char* buffer, size_t size, size_t count, void* self)
{
    auto* stream = static_cast<FTPFileStream*>(self);
    const size_t wanted = size * count;
    const size_t available = static_cast<size_t>(stream->pendingEnd_ - stream->pendingNext_);
    if (available == 0)
        return stream->closingUpload_ ? 0 : CURL_READFUNC_PAUSE;
    const size_t n = std::min(wanted, available);
    std::memcpy(buffer, stream->pendingNext_, n);
    stream->pendingNext_ += n;
    return n;
}

size_t FTPFileStream::DiscardData(char* /*data*/, size_t size, size_t count, void* /*self*/)
{
    return size * count;
}

uint64_t FTPFileStream::Append(const void* bytes, uint64_t count)
{
    if (!usable_ || count == 0 || uploadFailed_)
        return 0;
    std::lock_guard<std::mutex> transfer(transferLock_);
    if (!EnsureMulti())
        return 0;
    if (download_)
        DropDownload();
    if (!upload_) {
        upload_ = MakeEasyHandle();
        if (!upload_)
            return 0;
        // APPE for every upload: a missing file is created, an existing one grows at its end,
        // and no probe can turn an append into an overwrite.
        curl_easy_setopt(upload_.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(upload_.get(), CURLOPT_APPEND, 1L);
        curl_easy_setopt(upload_.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        curl_easy_setopt(upload_.get(), CURLOPT_WRITEFUNCTION, &FTPFileStream::DiscardData);
        curl_easy_setopt(upload_.get(), CURLOPT_READFUNCTION, &FTPFileStream::ReadCallback);
        curl_easy_setopt(upload_.get(), CURLOPT_READDATA, this);
        uploadDone_ = false;
        uploadResult_ = CURLE_OK;
        closingUpload_ = false;
        if (curl_multi_add_handle(multi_.get(), upload_.get()) != CURLM_OK) {
            upload_.reset();
            uploadFailed_ = true;
            return 0;
        }
    }
    const char* start = static_cast<const char*>(bytes);
    pendingNext_ = start;
    pendingEnd_ = start + count;
    for (;;) {
        Step(upload_.get(), uploadDone_, uploadResult_);
        if (uploadDone_ || pendingNext_ == pendingEnd_)
            break;
        if (!Wait()) {
            uploadDone_ = true;
            uploadResult_ = CURLE_SEND_ERROR;
            break;
        }
    }
    const uint64_t taken = static_cast<uint64_t>(pendingNext_ - start);
    pendingNext_ = pendingEnd_ = nullptr;
    if (uploadDone_) {
        // The server refused the upload or the connection broke: nothing of this call counts.
        curl_multi_remove_handle(multi_.get(), upload_.get());
        upload_.reset();
        uploadFailed_ = true;
        unflushed_ += taken;
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FTPFileStream::Append - upload failed [%d]\n",
               static_cast<int>(uploadResult_));
        return 0;
    }
    unflushed_ += taken;
    return taken;
}

bool FTPFileStream::FinishUpload()
{
    if (!upload_)
        return !uploadFailed_;
    closingUpload_ = true;
    while (!uploadDone_) {
        Step(upload_.get(), uploadDone_, uploadResult_);
        if (!uploadDone_ && !Wait()) {
            uploadResult_ = CURLE_SEND_ERROR;
            break;
        }
    }
    curl_multi_remove_handle(multi_.get(), upload_.get());
    upload_.reset();
    closingUpload_ = false;
    if (uploadResult_ != CURLE_OK) {
        uploadFailed_ = true;
        DV_LOG(DraveneCommon::LogError, "%s ERROR: FTPFileStream::Flush - upload failed [%d]\n",
               static_cast<int>(uploadResult_));
        return false;
    }
    unflushed_ = 0;
    return true;
}

bool FTPFileStream::Flush()
{
    std::lock_guard<std::mutex> transfer(transferLock_);
    if (!upload_)
        return !uploadFailed_;
    return FinishUpload();
}
