#include "cloud/CloudDownload.h"

#include <array>
#include <mutex>
#include <thread>

#include "assets/OAuthTokenRefresher.h"
#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudRangeSink.h"
#include "core/log/GlobalLog.h"
#include "streams/transfer/CurlW.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Hands the answer's header lines to the range check and keeps them for "Retry-After".
class CloudHeaderTee : public DVDataStreamOut {
public:
    explicit CloudHeaderTee(std::shared_ptr<DVDataStreamOut> next) : next_(std::move(next)) {}
    void Lock() override {}
    void Unlock() override {}
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            text_.append(static_cast<const char*>(bytes), count);
        }
        return next_ ? next_->Write_UnLocked(bytes, count) : count;
    }
    bool Flush_UnLocked() override { return true; }
    std::string Text() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

private:
    std::shared_ptr<DVDataStreamOut> next_;
    mutable std::mutex lock_;
    std::string text_;
};

struct CloudDownloadState {
    std::shared_ptr<CloudDownloadRequest> request;
    boost::promise<bool> promise;
};

void RunCloudDownload(const std::shared_ptr<CloudDownloadState>& state, bool firstAttempt)
{
    const CloudDownloadRequest& asked = *state->request;
    const std::string token = asked.credentials ? asked.credentials->GetAccessToken() : std::string();
    auto curl = std::make_shared<CurlW>(asked.url, "");
    CURL* easy = curl->Handle().get();
    if (easy == nullptr) {
        state->promise.set_value(false);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // A content address may send the client on to a storage host, never off https. libcurl
    // sends no custom "Authorization" to another host or port.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    auto errorText = std::make_shared<std::array<char, CURL_ERROR_SIZE>>();
    errorText->fill(0);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText->data());
    if (asked.progress)
        curl->SetProgressCallback(asked.progress);
    CurlHeaderPairs headers;
    if (asked.credentials)
        headers.emplace_back("Authorization", "Bearer " + token);
    headers.insert(headers.end(), asked.headers.begin(), asked.headers.end());
    const std::string range = CloudRangeHeader(asked.first, asked.last);
    if (!range.empty())
        headers.emplace_back("Range", range);
    auto ranged = std::make_shared<CloudRangeSink>(asked.sink, curl->Handle(), asked.first, asked.last);
    auto answerHeaders = std::make_shared<CloudHeaderTee>(ranged->HeaderSink());
    auto transfer = curl->PerformAsync(ranged, nullptr, headers, answerHeaders);
    transfer.then(boost::launch::sync, [state, curl, errorText, answerHeaders, token,
                                        firstAttempt](boost::future<CURLcode> done) {
        const CloudDownloadRequest& asked = *state->request;
        const CURLcode code = done.get();
        const long status = CloudHttpStatus(*curl);
        if (code == CURLE_OK) {
            if (asked.report)
                asked.report(DVNetwork::Reachable);
            state->promise.set_value(true);
            return;
        }
        if (code == CURLE_HTTP_RETURNED_ERROR && status == 401 && firstAttempt && asked.makeRefresher &&
            asked.credentials) {
            // The renewal waits for a request of its own, which the transfer thread cannot.
            std::thread([state, token] {
                const CloudDownloadRequest& asked = *state->request;
                std::unique_ptr<IOAuthTokenRefresher> refresher = asked.makeRefresher();
                if (refresher && RenewCloudAccessToken(asked.credentials, *refresher, token, asked.report) == 0)
                    RunCloudDownload(state, false);
                else
                    state->promise.set_value(false);
            }).detach();
            return;
        }
        if (code == CURLE_HTTP_RETURNED_ERROR) {
            if (IsCloudBusyStatus(status))
                LogCloudBusy(asked.operation.c_str(), status, answerHeaders->Text());
            DV_LOG(DraveneCommon::LogError, "%s ERROR: %s : %s\n", asked.operation.c_str(), errorText->data());
        } else if (code != CURLE_ABORTED_BY_CALLBACK && code != CURLE_WRITE_ERROR && asked.report) {
            asked.report(DVNetwork::Unreachable);
        }
        state->promise.set_value(false);
    });
}

}  // namespace

std::string CloudRangeHeader(uint64_t first, uint64_t last)
{
    if (last == UINT64_MAX)
        return first == 0 ? std::string() : "bytes=" + std::to_string(first) + "-";
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

boost::future<bool> StartCloudDownload(std::shared_ptr<CloudDownloadRequest> request)
{
    if (!request || !request->sink || request->url.empty() ||
        (request->last != UINT64_MAX && request->last < request->first))
        return boost::make_ready_future(false);
    auto state = std::make_shared<CloudDownloadState>();
    state->request = std::move(request);
    auto result = state->promise.get_future();
    RunCloudDownload(state, true);
    return result;
}

}  // namespace DraveneMIMEEngineCommon
