/*
 * Carries out drive operations through pCloud's HTTP methods. Each operation reads the stored
 * token, which also selects the API host, sends a form through Run on the shared request, and
 * checks the answer with JSONError, since a refusal can come with HTTP 200. The shared request is
 * used only under the lock, which is recursive because LookUpId calls itself while holding it.
 * Large uploads and downloads use requests of their own, so they do not block the others. Ids
 * carry a kind letter, "f" for files and "d" for folders, which is removed before sending.
 */
#include "cloud/pcloud/PCloudDrive.h"

#include <boost/property_tree/ptree.hpp>

#include "assets/factories/StoreCreatorRegistry.h"
#include "cloud/CloudDownload.h"
#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudResult.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/pcloud/PCloudJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/SubDataReadable.h"
#include "streams/fs/PathText.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;
using boost::property_tree::ptree;

namespace {

// Keeps at least one character, so "/" stays the root, while "/Backups/" becomes "/Backups".
std::u16string PCloudTrimmed(std::u16string path)
{
    while (path.size() > 1 && DVFileSystem::PathText::IsSeparator(path.back()))
        path.pop_back();
    return path;
}

// The id without its kind letter; empty for an id that has no number after it.
std::string PCloudNumber(const std::string& id)
{
    // "f123" gives "123", while "d" or an empty id gives an empty string, which callers treat as
    // unusable.
    return id.size() < 2 ? std::string() : id.substr(1);
}

bool PCloudIsFile(const std::string& id)
{
    // Every other first letter counts as a folder, so callers check separately that a number
    // follows it.
    return !id.empty() && id[0] == 'f';
}

std::string PCloudName(const ptree& metadata)
{
    const auto found = metadata.find("name");
    return found == metadata.not_found() ? std::string() : found->second.data();
}

std::shared_ptr<DVStringData> PCloudForm(const std::map<std::string, std::string>& form)
{
    // Names and values are escaped before they are joined, so a folder called "a&b" is sent as
    // "a%26b" and cannot split into two fields.
    std::map<std::string, std::string> encoded;
    for (const auto& [name, value] : form)
        encoded[DraveneStringUtilities::UrlEncode(name)] = DraveneStringUtilities::UrlEncode(value);
    return MakeFormBody(encoded);
}

}  // namespace

PCloudDrive::PCloudDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId,
                         std::string clientSecret, std::string redirectURI)
    : CloudDrive(CloudPCloud, std::move(credentials), std::move(clientId), std::move(clientSecret),
                 std::move(redirectURI)),
      request_(std::make_shared<CurlW>(PCloudAPIHost(1), ""))
{
}

PCloudDrive::~PCloudDrive() = default;

std::string PCloudDrive::PCloudAPIHost(int locationId)
{
    const OAuthProviderHosts hosts = GetOAuthProviderHosts();
    // An unknown location gives an empty host instead of falling back to one of the two.
    return locationId == 1 ? hosts.pcloudAPI : locationId == 2 ? hosts.pcloudEuropeAPI : std::string();
}

PCloudDrive::Token PCloudDrive::ReadToken() const
{
    // The stored text is a three-character location prefix followed by the bearer token: "us.abc"
    // selects location 1 and sends "abc". Any other prefix selects location 2.
    const std::string stored = credentials_->GetAccessToken();
    Token token;
    // Text too short for a prefix leaves the token unusable, and operations check that before they
    // build a request.
    if (stored.size() < 3)
        return token;
    token.usable = true;
    token.base = PCloudAPIHost(stored.compare(0, 3, "us.") == 0 ? 1 : 2);
    token.bearer = stored.substr(3);
    return token;
}

void PCloudDrive::ReportStatus(int code)
{
    // A cancelled call tells nothing about the connection, so the callback is not bothered with
    // it.
    if (!statusCallback || code == CURLE_ABORTED_BY_CALLBACK)
        return;
    statusCallback(code == CURLE_OK ? DVNetwork::Reachable : DVNetwork::Unreachable);
}

// The caller must hold the request lock, as this prepares and sends the shared request. The return
// value is a curl code for the transport and HTTP level only; on CURLE_OK the caller still has to
// look for a refusal in the response.
int PCloudDrive::Run(const Token& token, const std::string& method, const std::map<std::string, std::string>& form,
                     std::string& response, bool report)
{
    request_->Prepare(token.base + method, "");
    const CurlHeaderPairs headers{{"Authorization", "Bearer " + token.bearer},
                                  {"Accept", "application/json"},
                                  {"Connection", "keep-alive"}};
    // A call without fields is sent without a body.
    CloudHttpAnswer answer = SendCloudRequest(*request_, headers, form.empty() ? nullptr : PCloudForm(form));
    response = std::move(answer.body);
    // The report concerns the transfer alone, so a busy service or an HTTP error still counts as
    // reachable.
    if (report)
        ReportStatus(answer.curl);
    if (answer.curl != CURLE_OK)
        return answer.curl;
    if (IsCloudBusyStatus(answer.http)) {
        LogCloudBusy("PCloudDrive", answer.http, answer.headers);
        // A busy service is expressed as a timeout, so callers handle it along with the curl
        // failures instead of parsing the body.
        return CURLE_OPERATION_TIMEDOUT;
    }
    if (answer.http >= 400) {
        // pCloud answers refusals with 200 and a "result"; any other HTTP error is no answer.
        ptree document;
        int64_t result = 0;
        // An error status passes as an answer only if the body holds a refusal with a nonzero
        // code. The caller then finds that code in the response, as it would with HTTP 200.
        if (!PCloudJSON::JSONError(response, document, &result, nullptr) || result == 0) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive : HTTP %ld\n", answer.http);
            return CURLE_HTTP_RETURNED_ERROR;
        }
    }
    return CURLE_OK;
}

bool PCloudDrive::GetQuota(uint64_t& usedBytes, uint64_t& limitBytes)
{
    // The token is read once for the whole operation, so host and bearer always belong together.
    const Token token = ReadToken();
    if (!token.usable)
        return false;
    std::string response;
    {
        // The lock is needed only while the shared request is in use; the response is a local copy
        // and is parsed after the release.
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        if (Run(token, "/userinfo", {}, response) != CURLE_OK)
            return false;
    }
    ptree document;
    if (PCloudJSON::JSONError(response, document, nullptr, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::GetQuota : Failed to get quota\n");
        return false;
    }
    // A missing or non-numeric value counts as 0. The output arguments are written only once the
    // answer has been accepted.
    const auto number = [&document](const char* name) -> uint64_t {
        try {
            return document.get<uint64_t>(name, 0);
        } catch (const boost::property_tree::ptree_error&) {
            return 0;
        }
    };
    usedBytes = number("usedquota");
    limitBytes = number("quota");
    return true;
}

std::shared_ptr<CloudDriveFolder> PCloudDrive::GetRootFolder()
{
    // The root is known without a request: folder number 0, its own parent, with the path "/".
    return std::make_shared<CloudDriveFolder>("d0", "d0", "", u"/");
}

std::shared_ptr<CloudDriveFolder> PCloudDrive::CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                            const std::string& name)
{
    const Token token = ReadToken();
    // The parent must be a folder with a number, since only the number is sent and a file's number
    // would be taken for that of a folder.
    if (!token.usable || !parent || PCloudNumber(parent->id).empty() || PCloudIsFile(parent->id) || name.empty())
        return nullptr;
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        if (Run(token, "/createfolder", {{"folderid", PCloudNumber(parent->id)}, {"name", name}}, response) != CURLE_OK)
            return nullptr;
    }
    ptree document;
    if (PCloudJSON::JSONError(response, document, nullptr, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::CreateFolder : Failed to create folder\n");
        return nullptr;
    }
    const auto metadata = document.find("metadata");
    if (metadata == document.not_found())
        return nullptr;
    // The path is joined from the parent's path and the name in the answer, not the name that was
    // asked for, so it shows what the service really created.
    return std::dynamic_pointer_cast<CloudDriveFolder>(PCloudJSON::EntityFromMetadata(
        metadata->second, PCloudJSON::JoinPath(parent->path, PCloudName(metadata->second))));
}

std::vector<std::shared_ptr<CloudDriveEntity>> PCloudDrive::ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                         std::string& continuation,
                                                                         CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    const Token token = ReadToken();
    // An empty id is allowed, because the folder can also be named by its path; an id without a
    // number is not.
    if (!token.usable || !folder || (!folder->id.empty() && PCloudNumber(folder->id).empty())) {
        result = CloudCallFailed;
        return {};
    }
    std::map<std::string, std::string> form;
    if (!folder->id.empty())
        form["folderid"] = PCloudNumber(folder->id);
    else
        form["path"] = DraveneStringUtilities::WideToUTF8(folder->path);
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        const int code = Run(token, "/listfolder", form, response);
        if (code != CURLE_OK) {
            // The code may also be one that Run chose for a busy service or an HTTP error; both
            // are turned into a call result here.
            result = CloudResultFromCurl(static_cast<CURLcode>(code));
            return {};
        }
    }
    ptree document;
    if (PCloudJSON::JSONError(response, document, nullptr, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::ListEntities : Failed to list entities\n");
        result = CloudCallFailed;
        return {};
    }
    const auto metadata = document.find("metadata");
    if (metadata == document.not_found())
        return {};
    const auto contents = metadata->second.find("contents");
    if (contents == metadata->second.not_found())
        return {};
    std::vector<std::shared_ptr<CloudDriveEntity>> entries;
    // Entry paths are built from the path of the folder passed in, so that path has to be right
    // even when the request went by id.
    for (const auto& element : contents->second)
        entries.push_back(PCloudJSON::EntityFromMetadata(
            element.second, PCloudJSON::JoinPath(folder->path, PCloudName(element.second))));
    // The listing comes in one answer, so the cleared continuation tells the caller that there is
    // no further page.
    continuation.clear();
    return entries;
}

std::shared_ptr<CloudDriveEntity> PCloudDrive::GetEntityById(const std::string& id, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    // The lookup starts at depth 0; the depth grows by one with each parent that has to be asked
    // for.
    return LookUpId(id, status ? *status : local, 0);
}

// Finds an entity by id and, where the answer leaves its path open, builds the path from its
// parents. For "f7" in "d5" in the root, "f7" and "d5" cost one request each; "d0" is answered at
// once with "/", and the names are joined on the way back.
std::shared_ptr<CloudDriveEntity> PCloudDrive::LookUpId(const std::string& id, CloudCallResult& status, int depth)
{
    status = CloudCallSuccess;
    if (id == "d0")
        return GetRootFolder();
    const Token token = ReadToken();
    if (!token.usable || PCloudNumber(id).empty()) {
        status = CloudCallFailed;
        return nullptr;
    }
    const bool file = PCloudIsFile(id);
    // The lock is held through the recursive lookup of the parents, which takes it again on the
    // same thread; a plain mutex would deadlock here.
    std::lock_guard<std::recursive_mutex> hold(requestLock_);
    std::string response;
    // Files and folders have separate methods and separate field names, and the id's letter
    // selects both. Of a folder's listing only its own metadata is used.
    const int code = Run(token, file ? "/stat" : "/listfolder", {{file ? "fileid" : "folderid", PCloudNumber(id)}},
                         response);
    if (code != CURLE_OK) {
        status = CloudResultFromCurl(static_cast<CURLcode>(code));
        return nullptr;
    }
    ptree document;
    if (PCloudJSON::JSONError(response, document, nullptr, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::GetEntityById : Failed to get entity by id\n");
        return nullptr;
    }
    const auto found = document.find("metadata");
    if (found == document.not_found())
        return nullptr;
    const ptree metadata = found->second;
    // The empty path is a probe: if the entity still has none afterwards, it has to come from the
    // parents.
    auto entity = PCloudJSON::EntityFromMetadata(metadata, u"");
    if (entity->path.empty()) {
        // Each ancestor without a path costs one lookup: the chain is walked to the root, within
        // a bound, since a cycle of parents would never reach it.
        std::shared_ptr<CloudDriveEntity> parent;
        // An entity that names itself as its parent is stopped here; longer cycles end at the
        // depth bound. Either way no parent is found and the lookup fails. The parent's lookup
        // writes to the same status, so its failure becomes the result of the whole call.
        if (depth < kMaxParentDepth && entity->parentId != id)
            parent = LookUpId(entity->parentId, status, depth + 1);
        if (!parent) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: PCloudDrive::GetEntityById : Failed to get parent entity, path unknown\n");
            return nullptr;
        }
        entity = PCloudJSON::EntityFromMetadata(metadata, PCloudJSON::JoinPath(parent->path, entity->name));
    }
    // The request went by file id, so the result is built as a file, with the path found above.
    if (file)
        return PCloudJSON::FileFromMetadata(metadata, entity->path);
    return entity;
}

std::shared_ptr<CloudDriveEntity> PCloudDrive::GetEntityByPath(const std::u16string& path, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    const std::u16string trimmed = PCloudTrimmed(path);
    // The root is answered without a request, even when no usable token is stored.
    if (trimmed.empty() || trimmed == u"/")
        return GetRootFolder();
    const Token token = ReadToken();
    if (!token.usable) {
        result = CloudCallFailed;
        return nullptr;
    }
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        // One method serves files and folders here, as the path does not tell which of them it
        // names.
        const int code = Run(token, "/stat", {{"path", DraveneStringUtilities::WideToUTF8(trimmed)}}, response);
        if (code != CURLE_OK) {
            result = CloudResultFromCurl(static_cast<CURLcode>(code));
            return nullptr;
        }
    }
    ptree document;
    int64_t code = 0;
    std::string error;
    if (PCloudJSON::JSONError(response, document, &code, &error)) {
        // A caller that passes a status can tell these two cases apart and treat them as normal
        // answers, so they are not logged. Without a status they fall through to the log as
        // failures.
        if (status && code == 2055) {
            result = CloudCallNotFound;
        } else if (status && code == 2002) {
            result = CloudCallParentMissing;
        } else {
            result = CloudCallFailed;
            DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::GetEntityByPath : Failed to get entity by path [%lld - %s]\n",
                   static_cast<long long>(code), error.c_str());
        }
        return nullptr;
    }
    const auto metadata = document.find("metadata");
    if (metadata == document.not_found()) {
        result = CloudCallFailed;
        return nullptr;
    }
    // The path that was asked for becomes the entity's path, so no parent has to be looked up.
    return PCloudJSON::EntityFromMetadata(metadata->second, trimmed);
}

bool PCloudDrive::Rename(const std::u16string& from, const std::u16string& to)
{
    // The lookup takes and releases the lock itself; it is not held between this step and the
    // rename.
    auto source = GetEntityByPath(from, nullptr);
    const Token token = ReadToken();
    // The root has an id with a number like any other folder, so it must be excluded by name.
    if (!source || !token.usable || PCloudNumber(source->id).empty() || source->id == "d0")
        return false;
    // The type of the entity found selects the method and the matching id field; the caller does
    // not have to know whether the path is a folder.
    const bool folder = std::dynamic_pointer_cast<CloudDriveFolder>(source) != nullptr;
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        if (Run(token, folder ? "/renamefolder" : "/renamefile",
                {{folder ? "folderid" : "fileid", PCloudNumber(source->id)},
                 {"topath", DraveneStringUtilities::WideToUTF8(PCloudTrimmed(to))}},
                response) != CURLE_OK)
            return false;
    }
    ptree document;
    if (PCloudJSON::JSONError(response, document, nullptr, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::Rename : Failed to rename\n");
        return false;
    }
    return true;
}

bool PCloudDrive::DeleteFile(const std::string& id)
{
    // "d0" would be deletefolderrecursive of the whole drive, and an id without a number the same.
    const Token token = ReadToken();
    // The last test also refuses ids such as "f0", whose letter differs from the root's but whose
    // number is the same.
    if (!token.usable || id == "d0" || PCloudNumber(id).empty() || PCloudNumber(id) == "0")
        return false;
    const bool file = PCloudIsFile(id);
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        // A folder is deleted with everything in it; there is no check that it is empty.
        if (Run(token, file ? "/deletefile" : "/deletefolderrecursive", {{file ? "fileid" : "folderid", PCloudNumber(id)}},
                response) != CURLE_OK)
            return false;
    }
    ptree document;
    if (PCloudJSON::JSONError(response, document, nullptr, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::DeleteFile : Failed to delete file\n");
        return false;
    }
    return true;
}

std::shared_ptr<CloudDriveFile> PCloudDrive::UploadFile(const std::string&, const std::shared_ptr<CloudDriveEntity>& parent,
                                                        const std::string& name, const std::string& mimeType,
                                                        std::shared_ptr<DVDataReadable> data,
                                                        CloudProgressFunction progress)
{
    const Token token = ReadToken();
    if (!token.usable || !parent || name.empty() || !data)
        return nullptr;
    uint64_t size = 0;
    {
        DVDataLock<DVDataReadable> hold(data);
        const uint64_t total = data->GetSize_UnLocked();
        const uint64_t position = data->Seek_UnLocked(0, DVSeekCurrent);
        // With 1000 bytes and a position of 200 the upload has 800 bytes, starting at 200. A
        // position at or past the end gives 0 instead of wrapping around.
        size = total > position ? total - position : 0;
        // The form sends a part's whole size: a source read partly already is sent from where it stands.
        if (position != 0)
            data = std::make_shared<DVSubDataReadable>(data, position, size);
    }
    // The lock is created without being taken, because only the branch with the shared request
    // needs it. Its destructor releases it on the early return below.
    std::unique_lock<std::recursive_mutex> shared(requestLock_, std::defer_lock);
    std::shared_ptr<CurlW> request;
    const std::string url = token.base + "/uploadfile";
    // A small upload reuses the shared request and keeps the lock for the whole transfer. From the
    // limit upwards it gets a request of its own, so that a long transfer does not block other
    // calls.
    if (size < kSharedRequestLimit) {
        shared.lock();
        request = request_;
        request->Prepare(url, "");
    } else {
        request = std::make_shared<CurlW>(url, "");
    }
    if (progress)
        request->SetProgressCallback(progress);
    // The target folder is named by path here, not by id, so a parent without a path would mean
    // the root.
    const std::u16string parentPath = parent->path.empty() ? std::u16string(u"/") : parent->path;
    std::vector<MultipartPart> parts;
    parts.push_back({"path", "", "",
                     std::make_shared<DVStringData>(
                         std::make_shared<std::string>(DraveneStringUtilities::WideToUTF8(parentPath)))});
    parts.push_back({"file", name, mimeType, data});
    auto form = request->SetMultipartForm(parts);
    if (!form)
        return nullptr;
    // libcurl does not copy the form, so the form and its parts have to stay alive until the send
    // has returned.
    curl_easy_setopt(request->Handle().get(), CURLOPT_MIMEPOST, form.get());
    CloudHttpAnswer answer =
        SendCloudRequest(*request, {{"Authorization", "Bearer " + token.bearer}, {"Accept", "application/json"}}, nullptr);
    // The form goes with this call; the shared request must not point at it afterwards.
    curl_easy_setopt(request->Handle().get(), CURLOPT_MIMEPOST, nullptr);
    // The lock is released only after the form was detached, or another thread could send the
    // shared request with it still attached.
    if (shared.owns_lock())
        shared.unlock();
    ReportStatus(answer.curl);
    if (answer.curl != CURLE_OK)
        return nullptr;
    if (IsCloudBusyStatus(answer.http)) {
        LogCloudBusy("PCloudDrive::UploadFile", answer.http, answer.headers);
        return nullptr;
    }
    ptree document;
    // A refusal inside the JSON and a bare HTTP error both end the upload; either can occur
    // without the other.
    if (PCloudJSON::JSONError(answer.body, document, nullptr, nullptr) || answer.http >= 400) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::UploadFile : Failed to upload file\n");
        return nullptr;
    }
    const auto metadata = document.find("metadata");
    if (metadata == document.not_found() || metadata->second.empty())
        return nullptr;
    // The metadata of an upload is a list with an element per file; one file was sent, so the
    // first element is taken.
    const ptree& first = metadata->second.begin()->second;
    auto file = PCloudJSON::FileFromMetadata(first, PCloudJSON::JoinPath(parentPath, PCloudName(first)));
    // A file without an id could not be addressed later, so it counts as a failed upload.
    return file->id.empty() ? nullptr : file;
}

// Works in two steps: the first request asks for a link to the file, and the continuation checks
// the link and downloads from it. The future holds false if either step fails.
boost::future<bool> PCloudDrive::DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                               CloudProgressFunction progress, std::shared_ptr<DVDataStreamOut> sink)
{
    const Token token = ReadToken();
    // The letter is checked as well as the number, since a folder's number sent as a file id could
    // name an unrelated file.
    if (!token.usable || !PCloudIsFile(fileId) || PCloudNumber(fileId).empty() || !sink ||
        (last != UINT64_MAX && last < first))
        return boost::make_ready_future(false);
    // The link request has its own wrapper, so it can run on without the request lock after this
    // method has returned.
    auto link = std::make_shared<CurlW>(token.base + "/getfilelink", "");
    auto response = std::make_shared<std::string>();
    auto transfer = link->PerformAsync(std::make_shared<DVStringData>(response),
                                       PCloudForm({{"fileid", PCloudNumber(fileId)}}),
                                       {{"Authorization", "Bearer " + token.bearer}, {"Connection", "keep-alive"}});
    // The callback is copied, and the continuation captures no pointer to the drive, so the drive
    // may be destroyed while the download runs.
    auto report = statusCallback;
    // The continuation runs on a thread of its own because it waits for the whole download at its
    // end. The captured wrapper and response stay alive with it.
    return transfer.then(boost::launch::async, [link, response, report, first, last, progress,
                                                sink](boost::future<CURLcode> done) -> bool {
        const CURLcode code = done.get();
        if (report && code != CURLE_ABORTED_BY_CALLBACK)
            report(code == CURLE_OK ? DVNetwork::Reachable : DVNetwork::Unreachable);
        if (code != CURLE_OK)
            return false;
        ptree document;
        // The link request did not go through Run, so a refusal by the service is found only here,
        // in the response text.
        if (PCloudJSON::JSONError(*response, document, nullptr, nullptr)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::DownloadBytes : Failed to get file link\n");
            return false;
        }
        std::string host;
        const auto hosts = document.find("hosts");
        // The first host of the list is used; the others are not tried if it fails.
        if (hosts != document.not_found() && !hosts->second.empty())
            host = hosts->second.begin()->second.data();
        const std::string path = document.get<std::string>("path", "");
        // The link names a host of pCloud's: only a plain host and an absolute path make an address.
        if (host.empty() || host.find_first_of("/@?#\\ \r\n") != std::string::npos || path.empty() || path[0] != '/') {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: PCloudDrive::DownloadBytes : Unusable file link\n");
            return false;
        }
        auto download = std::make_shared<CloudDownloadRequest>();
        // No credentials or headers are set on this request: the account's token goes to the API
        // host only, not to the host named in the link.
        download->url = "https://" + host + path;
        download->first = first;
        download->last = last;
        download->progress = progress;
        download->sink = sink;
        download->operation = "PCloudDrive::DownloadBytes";
        // Waiting here makes the outer future finish with the download's own result, not with the
        // start of the download.
        return StartCloudDownload(std::move(download)).get();
    });
}

bool RegisterPCloudDrive()
{
    // The function captures nothing and makes a new drive for each call, so drives share no
    // request or lock with one another.
    return RegisterCloudDriveCreator(CloudPCloud, [](std::shared_ptr<CloudDriveCredentials> credentials,
                                                     const std::string& clientId, const std::string& clientSecret,
                                                     const std::string& redirect) -> std::shared_ptr<CloudDrive> {
        return std::make_shared<PCloudDrive>(std::move(credentials), clientId, clientSecret, redirect);
    });
}
