// File contents of Google Drive: multipart uploads of whole files, resumable upload sessions and
// ranged downloads.
#include <array>
#include <thread>

#include "cloud/CloudJSON.h"
#include "cloud/CloudRangeSink.h"
#include "cloud/CloudResult.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "cloud/googledrive/GoogleDriveMetadata.h"
#include "cloud/googledrive/GoogleUploadHeaders.h"
#include "core/log/GlobalLog.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;
using boost::property_tree::ptree;

namespace {

constexpr uint64_t kTransferToEnd = UINT64_MAX;

std::string GoogleUploadURL(const std::string& fileId, const char* uploadType)
{
    std::string url = GoogleDrive::APIBase() + "/upload/drive/v3/files";
    if (!fileId.empty())
        url += "/" + fileId;
    return url + "?uploadType=" + uploadType;
}

// Bytes from the source's current position to its end, and that position.
uint64_t GoogleRemaining(const std::shared_ptr<DVDataReadable>& data, uint64_t& position)
{
    DVDataLock<DVDataReadable> hold(data);
    position = data->Seek_UnLocked(0, DVSeekCurrent);
    const uint64_t size = data->GetSize_UnLocked();
    return size > position ? size - position : 0;
}

void GoogleRewind(const std::shared_ptr<DVDataReadable>& data, uint64_t position)
{
    DVDataLock<DVDataReadable> hold(data);
    data->Seek_UnLocked(static_cast<int64_t>(position), DVSeekBegin);
}

CurlHeaderPairs GoogleAuthorized(const std::string& token)
{
    return {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
}

long GoogleStatusOf(const CurlW& request)
{
    long status = 0;
    if (request.Handle())
        curl_easy_getinfo(request.Handle().get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace

std::shared_ptr<CloudDriveFile> GoogleDrive::UploadAnswer(const std::string& operation, const std::string& body,
                                                          const std::shared_ptr<CloudDriveEntity>& parent,
                                                          uint64_t size, bool firstAttempt, bool& repeat,
                                                          const std::string& token)
{
    repeat = false;
    ptree tree;
    if (!TryParseCloudJSON(body, tree)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::%s : Invalid response [%s]\n", operation.c_str(),
               body.c_str());
        return nullptr;
    }
    int code = 0;
    try {
        code = tree.get<int>("error.code", 0);
    } catch (const boost::property_tree::ptree_error&) {
        code = 0;
    }
    if (code == 401) {
        if (!firstAttempt) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: GoogleDrive::CreateFileInternal : Permission error while trying to create file\n");
            return nullptr;
        }
        if (RenewAccessToken(credentials_, clientId_, clientSecret_, token, statusCallback) != 0) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::CreateFileInternal : Unable to fetch accesss token\n");
            return nullptr;
        }
        repeat = true;
        return nullptr;
    }
    if (GoogleDriveMetadata::ParseErrorResponse(tree, nullptr))
        return nullptr;
    // The bytes that went up, whatever size the answer names.
    tree.put("size", size);
    auto file = std::dynamic_pointer_cast<CloudDriveFile>(GoogleDriveMetadata::CreateEntityFromMetaInfo(tree, parent));
    if (file)
        Report(DVNetwork::Reachable);
    return file;
}

std::shared_ptr<CloudDriveFile> GoogleDrive::UploadFile(const std::string& fileId,
                                                        const std::shared_ptr<CloudDriveEntity>& parent,
                                                        const std::string& name, const std::string& mimeType,
                                                        std::shared_ptr<DVDataReadable> data,
                                                        CloudProgressFunction progress)
{
    return CreateUploadInternal(fileId, parent, name, mimeType, std::move(data), std::move(progress), true);
}

std::shared_ptr<CloudDriveFile> GoogleDrive::CreateUploadInternal(const std::string& fileId,
                                                                  const std::shared_ptr<CloudDriveEntity>& parent,
                                                                  const std::string& name, const std::string& mimeType,
                                                                  std::shared_ptr<DVDataReadable> data,
                                                                  CloudProgressFunction progress, bool firstAttempt)
{
    if (!data || GoogleDriveMetadata::IsUnusableEntryName(name))
        return nullptr;
    uint64_t position = 0;
    const uint64_t length = GoogleRemaining(data, position);
    const std::string url = GoogleUploadURL(fileId, "multipart");
    const std::string method = fileId.empty() ? "" : "PATCH";
    const std::string metadata = fileId.empty()
                                     ? GoogleDriveMetadata::BuildMetadataBody(name, mimeType, parent ? parent->id : "")
                                     : GoogleDriveMetadata::BuildMetadataBody("", mimeType, "");
    const std::string token = credentials_->GetAccessToken();
    auto answer = std::make_shared<std::string>();
    CURLcode code = CURLE_OK;
    {
        std::unique_lock<std::recursive_mutex> shared(requestLock_, std::defer_lock);
        std::shared_ptr<CurlW> request;
        if (length < kSharedRequestLimit) {
            shared.lock();
            request = request_;
            request->Prepare(url, method);
        } else {
            request = std::make_shared<CurlW>(url, method);
        }
        if (progress)
            request->SetProgressCallback(progress);
        std::vector<MultipartPart> parts;
        parts.push_back({"metaInfo", "", "application/json",
                         std::make_shared<DVStringData>(std::make_shared<std::string>(metadata))});
        parts.push_back({"file", name, mimeType, data});
        auto form = request->SetMultipartForm(parts);
        if (!form)
            return nullptr;
        curl_easy_setopt(request->Handle().get(), CURLOPT_MIMEPOST, form.get());
        code = request->Perform(std::make_shared<DVStringData>(answer), nullptr, GoogleAuthorized(token));
        // The form goes with this scope; the shared request must not point at it afterwards.
        curl_easy_setopt(request->Handle().get(), CURLOPT_MIMEPOST, nullptr);
    }
    if (code != CURLE_OK) {
        if (code != CURLE_ABORTED_BY_CALLBACK)
            Report(DVNetwork::Unreachable);
        return nullptr;
    }
    bool repeat = false;
    auto file = UploadAnswer("CreateUploadInternal", *answer, parent, length, firstAttempt, repeat, token);
    if (!repeat)
        return file;
    GoogleRewind(data, position);
    return CreateUploadInternal(fileId, parent, name, mimeType, std::move(data), std::move(progress), false);
}

CloudUploadSession GoogleDrive::InitializeUpload(const std::string& fileId,
                                                 const std::shared_ptr<CloudDriveEntity>& parent,
                                                 const std::string& name, const std::string& mimeType)
{
    const std::string metadata = fileId.empty()
                                     ? GoogleDriveMetadata::BuildMetadataBody(name, mimeType, parent ? parent->id : "")
                                     : GoogleDriveMetadata::BuildMetadataBody("", mimeType, "");
    auto answer = std::make_shared<std::string>();
    auto answerHeaders = std::make_shared<std::string>();
    CURLcode code = CURLE_OK;
    long status = 0;
    // A refused token is renewed once: without a session the stream would keep the whole file in
    // memory until its flush.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string token = credentials_->GetAccessToken();
        CurlHeaderPairs headers = GoogleAuthorized(token);
        headers.emplace_back("Content-Type", "application/json");
        answer->clear();
        answerHeaders->clear();
        {
            std::lock_guard<std::recursive_mutex> hold(requestLock_);
            request_->Prepare(GoogleUploadURL(fileId, "resumable"), fileId.empty() ? "" : "PATCH");
            code = request_->Perform(std::make_shared<DVStringData>(answer),
                                     std::make_shared<DVStringData>(std::make_shared<std::string>(metadata)), headers,
                                     std::make_shared<DVStringData>(answerHeaders));
            status = GoogleStatusOf(*request_);
        }
        if (code != CURLE_OK || status != 401 || attempt > 0 ||
            RenewAccessToken(credentials_, clientId_, clientSecret_, token, statusCallback) != 0)
            break;
    }
    if (code != CURLE_OK) {
        if (code != CURLE_ABORTED_BY_CALLBACK)
            Report(DVNetwork::Unreachable);
        return {};
    }
    CloudUploadSession session;
    session.parent = parent;
    session.name = name;
    session.mimeType = mimeType;
    bool valueless = false;
    std::string url = GoogleUploadHeaders::FindSessionURL(*answerHeaders, &valueless);
    if (valueless && url.empty())
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::InitializeUpload - Location header found but without url {\n%s\n}\n",
               answerHeaders->c_str());
    // Only an accepted request opens a session, and the token goes nowhere but to the upload host.
    if (!url.empty() && (status < 200 || status > 299)) {
        url.clear();
    } else if (!url.empty() && !GoogleUploadHeaders::IsTrustedSessionURL(url, APIBase())) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: GoogleDrive::InitializeUpload - Session URL is not an https address on the upload host\n");
        url.clear();
    }
    session.uploadURL = std::move(url);
    Report(DVNetwork::Reachable);
    return session;
}

boost::future<bool> GoogleDrive::AppendUpload(const CloudUploadSession& session, uint64_t offset,
                                              std::shared_ptr<DVDataReadable> chunk, CloudProgressFunction progress)
{
    if (!chunk || !GoogleUploadHeaders::IsTrustedSessionURL(session.uploadURL, APIBase()))
        return boost::make_ready_future(false);
    uint64_t position = 0;
    const uint64_t n = GoogleRemaining(chunk, position);
    if (n == 0)
        return boost::make_ready_future(false);
    const uint64_t lastByte = offset + n - 1;
    CurlHeaderPairs headers = GoogleAuthorized(credentials_->GetAccessToken());
    headers.emplace_back("Content-Length", std::to_string(n));
    headers.emplace_back("Content-Range", "bytes " + std::to_string(offset) + "-" + std::to_string(lastByte) + "/*");
    auto request = std::make_shared<CurlW>(session.uploadURL, "PUT");
    if (progress)
        request->SetProgressCallback(progress);
    auto answer = std::make_shared<std::string>();
    auto answerHeaders = std::make_shared<std::string>();
    auto report = statusCallback;
    auto transfer = request->PerformAsync(std::make_shared<DVStringData>(answer), std::move(chunk), headers,
                                          std::make_shared<DVStringData>(answerHeaders));
    return transfer.then(boost::launch::sync, [request, answer, answerHeaders, report, lastByte](
                                                  boost::future<CURLcode> done) {
        const CURLcode code = done.get();
        if (code != CURLE_OK) {
            if (code != CURLE_ABORTED_BY_CALLBACK && report)
                report(DVNetwork::Unreachable);
            return false;
        }
        // The service confirms an intermediate chunk with 308 and the range it now holds; any
        // other answer (also a 200 that ended the session early) means the chunk was not taken.
        const long status = GoogleStatusOf(*request);
        uint64_t confirmed = 0;
        if (status == 308 && answer->empty() && GoogleUploadHeaders::ConfirmedRangeEnd(*answerHeaders, confirmed) &&
            confirmed == lastByte) {
            if (report)
                report(DVNetwork::Reachable);
            return true;
        }
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Error %s\n",
               answer->empty() ? ("HTTP " + std::to_string(status)).c_str() : answer->c_str());
        return false;
    });
}

std::shared_ptr<CloudDriveFile> GoogleDrive::FinishUpload(const CloudUploadSession& session, uint64_t offset,
                                                          std::shared_ptr<DVDataReadable> last,
                                                          CloudProgressFunction progress)
{
    if (!last || !GoogleUploadHeaders::IsTrustedSessionURL(session.uploadURL, APIBase()))
        return nullptr;
    return FinishUploadAttempt(session, offset, std::move(last), std::move(progress), true);
}

std::shared_ptr<CloudDriveFile> GoogleDrive::FinishUploadAttempt(const CloudUploadSession& session, uint64_t offset,
                                                                 std::shared_ptr<DVDataReadable> last,
                                                                 CloudProgressFunction progress, bool firstAttempt)
{
    uint64_t position = 0;
    const uint64_t n = GoogleRemaining(last, position);
    const std::string token = credentials_->GetAccessToken();
    CurlHeaderPairs headers = GoogleAuthorized(token);
    headers.emplace_back("Content-Length", std::to_string(n));
    // A session whose bytes all went up in earlier chunks is completed by naming its total.
    headers.emplace_back("Content-Range", n == 0 ? "bytes */" + std::to_string(offset)
                                                 : "bytes " + std::to_string(offset) + "-" +
                                                       std::to_string(offset + n - 1) + "/" + std::to_string(offset + n));
    auto answer = std::make_shared<std::string>();
    CURLcode code = CURLE_OK;
    {
        std::unique_lock<std::recursive_mutex> shared(requestLock_, std::defer_lock);
        std::shared_ptr<CurlW> request;
        if (n < kSharedRequestLimit) {
            shared.lock();
            request = request_;
            request->Prepare(session.uploadURL, "PUT");
        } else {
            request = std::make_shared<CurlW>(session.uploadURL, "PUT");
        }
        if (progress)
            request->SetProgressCallback(progress);
        code = request->Perform(std::make_shared<DVStringData>(answer), last, headers);
    }
    if (code != CURLE_OK) {
        if (code != CURLE_ABORTED_BY_CALLBACK)
            Report(DVNetwork::Unreachable);
        return nullptr;
    }
    bool repeat = false;
    auto file = UploadAnswer("CreateFileInternal", *answer, session.parent, offset + n, firstAttempt, repeat, token);
    if (!repeat)
        return file;
    GoogleRewind(last, position);
    return FinishUploadAttempt(session, offset, std::move(last), std::move(progress), false);
}

namespace {

// What a download and its repeat after a token refresh share.
struct GoogleDownload {
    std::string url;
    CurlHeaderPairs headers;  // without "Authorization"
    uint64_t first = 0;
    uint64_t last = kTransferToEnd;
    CloudProgressFunction progress;
    std::shared_ptr<DVDataStreamOut> sink;
    std::shared_ptr<CloudDriveCredentials> credentials;
    std::string clientId;
    std::string clientSecret;
    std::function<void(DVNetwork::OperationStatus)> report;
    boost::promise<bool> promise;
};

}  // namespace

boost::future<bool> GoogleDrive::DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                               CloudProgressFunction progress, std::shared_ptr<DVDataStreamOut> sink)
{
    if (!sink || fileId.empty() || (last != kTransferToEnd && last < first))
        return boost::make_ready_future(false);
    auto download = std::make_shared<GoogleDownload>();
    download->url = APIBase() + "/drive/v3/files/" + fileId + "?alt=media";
    download->headers.emplace_back("Accept", "application/json");
    if (last == kTransferToEnd && first != 0)
        download->headers.emplace_back("Range", "bytes=" + std::to_string(first) + "-");
    else if (last != kTransferToEnd)
        download->headers.emplace_back("Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last));
    download->first = first;
    download->last = last;
    download->progress = std::move(progress);
    download->sink = std::move(sink);
    download->credentials = credentials_;
    download->clientId = clientId_;
    download->clientSecret = clientSecret_;
    download->report = statusCallback;
    auto result = download->promise.get_future();

    // Sends the request; a refused token is renewed once, on a thread of its own because the
    // renewal waits for a request of its own, which the transfer thread cannot.
    struct Runner {
        static void Start(const std::shared_ptr<GoogleDownload>& download, bool firstAttempt)
        {
            const std::string token = download->credentials->GetAccessToken();
            auto request = std::make_shared<CurlW>(download->url, "");
            curl_easy_setopt(request->Handle().get(), CURLOPT_FAILONERROR, 1L);
            auto errorText = std::make_shared<std::array<char, CURL_ERROR_SIZE>>();
            errorText->fill(0);
            curl_easy_setopt(request->Handle().get(), CURLOPT_ERRORBUFFER, errorText->data());
            if (download->progress)
                request->SetProgressCallback(download->progress);
            CurlHeaderPairs headers = {{"Authorization", "Bearer " + token}};
            headers.insert(headers.end(), download->headers.begin(), download->headers.end());
            auto ranged = std::make_shared<CloudRangeSink>(download->sink, request->Handle(), download->first,
                                                           download->last);
            auto transfer = request->PerformAsync(ranged, nullptr, headers, ranged->HeaderSink());
            transfer.then(boost::launch::sync, [download, request, errorText, ranged, token,
                                                firstAttempt](boost::future<CURLcode> done) {
                const CURLcode code = done.get();
                const long status = GoogleStatusOf(*request);
                if (code == CURLE_OK) {
                    if (download->report)
                        download->report(DVNetwork::Reachable);
                    download->promise.set_value(true);
                    return;
                }
                if (code == CURLE_HTTP_RETURNED_ERROR && status == 401 && firstAttempt) {
                    std::thread([download, token] {
                        if (GoogleDrive::RenewAccessToken(download->credentials, download->clientId,
                                                          download->clientSecret, token, download->report) == 0) {
                            Start(download, false);
                        } else {
                            download->promise.set_value(false);
                        }
                    }).detach();
                    return;
                }
                if (code == CURLE_HTTP_RETURNED_ERROR)
                    DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::DownloadBytes : %s\n", errorText->data());
                else if (code != CURLE_ABORTED_BY_CALLBACK && code != CURLE_WRITE_ERROR && download->report)
                    download->report(DVNetwork::Unreachable);
                download->promise.set_value(false);
            });
        }
    };
    Runner::Start(download, true);
    return result;
}
