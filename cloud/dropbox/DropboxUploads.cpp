// Dropbox uploads: a whole file in one request, or an upload session of appended pieces that
// the finish commits.
#include <thread>

#include "cloud/CloudHttpAnswer.h"
#include "cloud/OAuthTokenRefresherBase.h"
#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/dropbox/DropboxJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/fs/PathText.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Dropbox takes file contents only as "application/octet-stream".
constexpr char kDropboxContentType[] = "application/octet-stream";

// A null folder counts as an empty path, so the name is joined to nothing else.
std::string DropboxTargetPath(const std::shared_ptr<CloudDriveEntity>& folder, const std::string& name)
{
    return DraveneStringUtilities::WideToUTF8(JoinCloudPath(folder ? folder->path : std::u16string(), name));
}

// "Authorization" must stay the first entry: Exchange fills in its empty value, and AppendUpload
// removes the first entry by position.
CurlHeaderPairs DropboxContentHeaders(const std::string& argument)
{
    return {{"Authorization", ""},
            {"Accept", "application/json"},
            {"Content-Type", kDropboxContentType},
            {"Dropbox-API-Arg", argument}};
}

// Counts what is left from the current read position, not the whole size: 10000 bytes read up to
// 8000 leave 2000. Size and position are taken under one lock so that they belong together. A
// position beyond the end gives 0, where the unsigned subtraction would wrap to a huge number.
uint64_t DropboxRemaining(const std::shared_ptr<DVDataReadable>& data)
{
    DVDataLock<DVDataReadable> hold(data);
    const uint64_t size = data->GetSize_UnLocked();
    const uint64_t position = data->Seek_UnLocked(0, DVSeekCurrent);
    return size > position ? size - position : 0;
}

// One append in flight: it owns what it needs and settles its future once, even when the drive
// is gone.
struct DropboxAppend {
    std::string url;
    CurlHeaderPairs headers;  // without "Authorization"
    std::shared_ptr<DVDataReadable> body;
    // Where the body stood before the first attempt; every attempt rewinds to it.
    uint64_t position = 0;
    std::shared_ptr<CloudDriveCredentials> credentials;
    std::string clientId;
    std::string clientSecret;
    // A copy of the drive's callback, so reporting needs no pointer to the drive. It may be empty,
    // which Tell checks.
    std::function<void(DVNetwork::OperationStatus)> report;
    boost::promise<bool> promise;

    void Tell(DVNetwork::OperationStatus status) const
    {
        if (report)
            report(status);
    }
};

// Starts one attempt and returns without waiting for the answer; the continuation settles the
// promise or starts the second attempt. `firstAttempt` limits this to one renewal: a 401 on the
// second attempt ends with false. Each path must set the promise exactly once, because a second
// set_value throws and a missing one leaves the caller's future without a result.
void RunDropboxAppend(const std::shared_ptr<DropboxAppend>& append, bool firstAttempt)
{
    // Read anew for each attempt, so the second one picks up the renewed token. The value is also
    // captured below, to tell the renewal which token was rejected.
    const std::string token = append->credentials->GetAccessToken();
    CurlHeaderPairs headers{{"Authorization", "Bearer " + token}};
    headers.insert(headers.end(), append->headers.begin(), append->headers.end());
    // A rejected first attempt may already have consumed the body; without the rewind the second
    // would send only the rest, or nothing.
    RewindCloudBody(append->body, append->position);
    auto curl = std::make_shared<CurlW>(append->url, "");
    auto response = std::make_shared<std::string>();
    auto responseHeaders = std::make_shared<std::string>();
    auto transfer = curl->PerformAsync(std::make_shared<DVStringData>(response), append->body, headers,
                                       std::make_shared<DVStringData>(responseHeaders));
    // The captures keep the curl wrapper and both answer buffers alive until the transfer has
    // ended, as this function returns long before that. With launch::sync the continuation runs on
    // the thread that completes the transfer, so it must not block.
    transfer.then(boost::launch::sync, [append, curl, response, responseHeaders, token,
                                        firstAttempt](boost::future<CURLcode> done) {
        const CURLcode code = done.get();
        const long http = CloudHttpStatus(*curl);
        if (code != CURLE_OK) {
            // An abort by callback comes from this side and says nothing about the network, so it
            // is not reported as unreachable.
            if (code != CURLE_ABORTED_BY_CALLBACK)
                append->Tell(DVNetwork::Unreachable);
            append->promise.set_value(false);
            return;
        }
        if (http == 401) {
            if (!firstAttempt) {
                append->Tell(DVNetwork::AuthorizationFailed);
                append->promise.set_value(false);
                return;
            }
            // The renewal waits for a request of its own, which the transfer thread cannot.
            std::thread([append, token] {
                DropboxOAuthTokenRefresher refresher(append->clientId, append->clientSecret);
                if (RenewCloudAccessToken(append->credentials, refresher, token, append->report) == 0)
                    RunDropboxAppend(append, false);
                else
                    append->promise.set_value(false);
            }).detach();
            return;
        }
        // Any HTTP answer other than 401 proves that the service was reached, even a busy or
        // failed one, so this comes before the status is judged.
        append->Tell(DVNetwork::Reachable);
        if (IsCloudBusyStatus(http)) {
            LogCloudBusy("DropboxDrive::AppendUpload", http, *responseHeaders);
            append->promise.set_value(false);
            return;
        }
        std::string summary;
        // JSONError runs only for a 2xx status. For other statuses the summary stays empty and the
        // log shows the raw answer instead.
        const bool failed = http < 200 || http > 299 || DropboxJSON::JSONError(*response, &summary, nullptr);
        if (failed)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DropboxDrive::AppendUpload : HTTP %ld - %s\n", http,
                   summary.empty() ? response->c_str() : summary.c_str());
        append->promise.set_value(!failed);
    });
}

}  // namespace

// The target is addressed by parent path and name; `fileId` only selects the mode, "add" when
// empty and "overwrite" otherwise. Null comes back for missing arguments, a failed exchange, an
// error answer, or metadata that describes a folder.
std::shared_ptr<CloudDriveFile> DropboxDrive::UploadFile(const std::string& fileId,
                                                         const std::shared_ptr<CloudDriveEntity>& parent,
                                                         const std::string& name, const std::string&,
                                                         std::shared_ptr<DVDataReadable> data,
                                                         CloudProgressFunction progress)
{
    if (!parent || name.empty() || !data)
        return nullptr;
    const std::string argument =
        DropboxJSON::BuildArgJSON(DropboxTargetPath(parent, name), "", "", fileId.empty() ? "add" : "overwrite");
    CurlHeaderPairs headers = DropboxContentHeaders(argument);
    const std::string url = ContentBase() + "/2/files/upload";
    std::string response;
    int code = CURLE_OK;
    // With 4095 bytes left the shared request is used under its lock; from 4096 on a separate one
    // is, so a long transfer does not hold up the drive's other requests.
    if (DropboxRemaining(data) < kSharedRequestLimit) {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(url, "");
        if (progress)
            request_->SetProgressCallback(progress);
        code = Exchange(*request_, headers, data, response);
    } else {
        CurlW own(url, "");
        if (progress)
            own.SetProgressCallback(progress);
        code = Exchange(own, headers, data, response);
    }
    if (code != CURLE_OK)
        return nullptr;
    return std::dynamic_pointer_cast<CloudDriveFile>(DropboxJSON::ReadEntityJSON(response, parent->id, nullptr));
}

// Opens the session with an empty body; the contents follow through AppendUpload and FinishUpload.
// Each failure returns a default session. The parent and name are only stored here and first used
// when the finish builds the target path.
CloudUploadSession DropboxDrive::InitializeUpload(const std::string&, const std::shared_ptr<CloudDriveEntity>& parent,
                                                  const std::string& name, const std::string& mimeType)
{
    if (!parent || name.empty())
        return {};
    CurlHeaderPairs headers = DropboxContentHeaders("{\"close\": false}");
    std::string response;
    {
        // The lock spans Prepare and Exchange, since another request preparing the shared wrapper
        // in between would replace the URL. Parsing needs only the local response and happens
        // after the release.
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(ContentBase() + "/2/files/upload_session/start", "");
        auto empty = std::make_shared<DVStringData>(std::make_shared<std::string>());
        if (Exchange(*request_, headers, empty, response) != CURLE_OK)
            return {};
    }
    boost::property_tree::ptree document;
    if (!TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ReadJSON : Error parsing the following JSON:\n%s\n",
               response.c_str());
        return {};
    }
    std::string summary;
    if (DropboxJSON::ReadErrorSummary(document, &summary, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DropboxDrive::InitializeUpload : Error - %s\n", summary.c_str());
        return {};
    }
    CloudUploadSession session;
    session.parent = parent;
    session.name = name;
    session.mimeType = mimeType;
    // A missing "session_id" leaves this empty, and both AppendUpload and FinishUpload refuse such
    // a session.
    session.uploadURL = document.get<std::string>("session_id", "");
    return session;
}

// `offset` is the number of bytes the session already holds: after a first piece of 1000 bytes at
// 0, the next goes at 1000. The shared request and its lock are not used, so the call does not
// wait for the drive's other requests. Failures arrive as false in the future.
boost::future<bool> DropboxDrive::AppendUpload(const CloudUploadSession& session, uint64_t offset,
                                               std::shared_ptr<DVDataReadable> chunk, CloudProgressFunction)
{
    if (session.uploadURL.empty() || !chunk)
        return boost::make_ready_future(false);
    auto append = std::make_shared<DropboxAppend>();
    append->url = ContentBase() + "/2/files/upload_session/append_v2";
    append->headers = DropboxContentHeaders(DropboxJSON::AppendArgJSON(session.uploadURL, offset));
    // RunDropboxAppend puts its own "Authorization" in front on each attempt; the empty one would
    // otherwise be sent beside it.
    append->headers.erase(append->headers.begin());
    append->body = std::move(chunk);
    // Taken from append->body because `chunk` has just been moved from and is null.
    append->position = CloudBodyPosition(append->body);
    append->credentials = credentials_;
    append->clientId = clientId_;
    append->clientSecret = clientSecret_;
    append->report = statusCallback;
    auto result = append->promise.get_future();
    RunDropboxAppend(append, true);
    return result;
}

// Sends the last piece and commits in the same request, so `offset` counts the bytes before
// `last`. Only a null `last` is refused; a source with nothing left to read passes this check.
std::shared_ptr<CloudDriveFile> DropboxDrive::FinishUpload(const CloudUploadSession& session, uint64_t offset,
                                                           std::shared_ptr<DVDataReadable> last, CloudProgressFunction)
{
    if (session.uploadURL.empty() || !session.parent || !last)
        return nullptr;
    // A folder made from a file's own parent (no parent id of its own) marks a replacement.
    const std::string mode = session.parent->parentId.empty() ? "overwrite" : "add";
    CurlHeaderPairs headers = DropboxContentHeaders(
        DropboxJSON::FinishArgJSON(session.uploadURL, offset, DropboxTargetPath(session.parent, session.name), mode));
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(ContentBase() + "/2/files/upload_session/finish", "");
        if (Exchange(*request_, headers, last, response) != CURLE_OK)
            return nullptr;
    }
    if (DropboxJSON::JSONError(response, nullptr, nullptr))
        return nullptr;
    return std::dynamic_pointer_cast<CloudDriveFile>(DropboxJSON::ReadEntityJSON(response, session.parent->id, nullptr));
}
