#include "cloud/dropbox/DropboxDrive.h"

#include <boost/property_tree/ptree.hpp>

#include "assets/factories/StoreCreatorRegistry.h"
#include "cloud/CloudDownload.h"
#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "cloud/CloudResult.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/OAuthTokenRefresherBase.h"
#include "cloud/dropbox/DropboxJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/fs/PathText.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;
using boost::property_tree::ptree;

namespace {

std::u16string DropboxTrimmed(std::u16string path)
{
    while (path.size() > 1 && DVFileSystem::PathText::IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::u16string DropboxParentPath(const std::u16string& path)
{
    std::u16string parent = DropboxTrimmed(DVFileSystem::PathText::Parent(DropboxTrimmed(path)));
    return parent.empty() ? std::u16string(1, u'/') : parent;
}

std::shared_ptr<DVStringData> DropboxText(const std::string& text)
{
    return std::make_shared<DVStringData>(std::make_shared<std::string>(text));
}

}  // namespace

DropboxDrive::DropboxDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId,
                           std::string clientSecret, std::string redirectURI)
    : CloudDrive(CloudDropbox, std::move(credentials), std::move(clientId), std::move(clientSecret),
                 std::move(redirectURI)),
      request_(std::make_shared<CurlW>(APIBase() + "/2/files/get_metadata", ""))
{
}

DropboxDrive::~DropboxDrive() = default;

std::string DropboxDrive::APIBase()
{
    return GetOAuthProviderHosts().dropboxAPI;
}

std::string DropboxDrive::ContentBase()
{
    return GetOAuthProviderHosts().dropboxContent;
}

void DropboxDrive::Report(DVNetwork::OperationStatus status)
{
    if (statusCallback)
        statusCallback(status);
}

CurlHeaderPairs DropboxDrive::Headers(bool json) const
{
    CurlHeaderPairs headers{{"Authorization", ""}, {"Accept", "application/json"}};
    if (json)
        headers.emplace_back("Content-Type", "application/json");
    return headers;
}

int DropboxDrive::Exchange(CurlW& request, CurlHeaderPairs& headers, std::shared_ptr<DVDataReadable> body,
                           std::string& response)
{
    const uint64_t start = CloudBodyPosition(body);
    std::string token = credentials_->GetAccessToken();
    headers.at(0) = {"Authorization", "Bearer " + token};
    int result = CURLE_OK;
    bool answered = false;
    for (int attempt = 0;; ++attempt) {
        CloudHttpAnswer answer = SendCloudRequest(request, headers, body);
        response = std::move(answer.body);
        if (answer.curl != CURLE_OK) {
            result = answer.curl;
            break;
        }
        answered = true;
        if (answer.http == 401) {
            DropboxOAuthTokenRefresher refresher(clientId_, clientSecret_);
            if (attempt > 0 || RenewCloudAccessToken(credentials_, refresher, token, nullptr) != 0) {
                result = kTokenRejected;
                break;
            }
            token = credentials_->GetAccessToken();
            headers.at(0) = {"Authorization", "Bearer " + token};
            RewindCloudBody(body, start);
            continue;
        }
        if (IsCloudBusyStatus(answer.http)) {
            LogCloudBusy("DropboxDrive", answer.http, answer.headers);
            result = CURLE_OPERATION_TIMEDOUT;
        } else if (answer.http >= 400) {
            // Dropbox explains a refused call with an error object; anything else (a bad request's
            // text, a gateway's page) must not read as an empty answer.
            ptree document;
            if (!TryParseCloudJSON(response, document) || document.find("error") == document.not_found()) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: DropboxDrive : HTTP %ld - %s\n", answer.http,
                       response.c_str());
                result = CURLE_HTTP_RETURNED_ERROR;
            }
        }
        break;
    }
    if (result == kTokenRejected)
        Report(DVNetwork::AuthorizationFailed);
    else if (answered)
        Report(DVNetwork::Reachable);
    else if (result != CURLE_ABORTED_BY_CALLBACK)
        Report(DVNetwork::Unreachable);
    return result;
}

int DropboxDrive::PerformRequest(std::string& response, const std::string* body, CurlHeaderPairs headers)
{
    return Exchange(*request_, headers, body ? DropboxText(*body) : nullptr, response);
}

bool DropboxDrive::GetQuota(uint64_t& usedBytes, uint64_t& limitBytes)
{
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(APIBase() + "/2/users/get_space_usage", "POST");
        // A call without arguments carries no body and no content type.
        CurlHeaderPairs headers = Headers(false);
        headers.emplace_back("Content-Type", "");
        if (PerformRequest(response, nullptr, headers) != CURLE_OK)
            return false;
    }
    ptree document;
    if (!TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DropboxDrive::GetQuota : Error parsing the following JSON:\n%s\n",
               response.c_str());
        return false;
    }
    std::string summary;
    if (DropboxJSON::ReadErrorSummary(document, &summary, nullptr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DropboxDrive::GetQuota : %s\n", summary.c_str());
        return false;
    }
    const auto number = [&document](const char* path) -> uint64_t {
        try {
            return document.get<uint64_t>(path, 0);
        } catch (const boost::property_tree::ptree_error&) {
            return 0;
        }
    };
    usedBytes = number("used");
    limitBytes = number("allocation.allocated");
    return limitBytes != 0;
}

std::shared_ptr<CloudDriveFolder> DropboxDrive::GetRootFolder()
{
    return std::make_shared<CloudDriveFolder>("root", "root", "", u"/");
}

std::shared_ptr<CloudDriveFolder> DropboxDrive::CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                             const std::string& name)
{
    if (!parent || name.empty())
        return nullptr;
    const std::u16string path = JoinCloudPath(parent->path, name);
    const std::string argument =
        DropboxJSON::BuildArgJSON(DraveneStringUtilities::WideToUTF8(path), "false");
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(APIBase() + "/2/files/create_folder_v2", "");
        if (PerformRequest(response, &argument, Headers(true)) != CURLE_OK)
            return nullptr;
    }
    return std::dynamic_pointer_cast<CloudDriveFolder>(DropboxJSON::ReadMetaJSON(response, parent->id, true));
}

std::vector<std::shared_ptr<CloudDriveEntity>> DropboxDrive::ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                          std::string& cursor, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    if (!folder || (cursor.empty() && folder->id.empty())) {
        result = CloudCallFailed;
        return {};
    }
    const bool next = !cursor.empty();
    const std::string argument = next ? DropboxJSON::BuildArgJSON("", "", cursor) : DropboxJSON::BuildArgJSON(folder->id);
    // The root ("root") is listed by the empty path.
    const std::string& body = argument;
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(APIBase() + (next ? "/2/files/list_folder/continue" : "/2/files/list_folder"), "");
        const int code = PerformRequest(response, &body, Headers(true));
        if (code != CURLE_OK) {
            result = code == kTokenRejected ? CloudCallFailed : CloudResultFromCurl(static_cast<CURLcode>(code));
            return {};
        }
    }
    ptree document;
    if (!TryParseCloudJSON(response, document)) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: DropboxDrive::ListEntities : Error parsing the following JSON:\n%s\n", response.c_str());
        result = CloudCallFailed;
        return {};
    }
    std::string summary;
    if (DropboxJSON::ReadErrorSummary(document, &summary, &result)) {
        if (result == CloudCallFailed)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DropboxDrive::ListEntities : Error - %s\n", summary.c_str());
        return {};
    }
    const auto entries = document.find("entries");
    if (entries == document.not_found()) {
        result = CloudCallFailed;
        return {};
    }
    std::vector<std::shared_ptr<CloudDriveEntity>> listed;
    for (const auto& element : entries->second)
        listed.push_back(DropboxJSON::EntityFromMetadata(element.second, folder->id));
    // Dropbox hands out a cursor with every page; "has_more" false means this page was the last.
    const auto nextCursor = document.find("cursor");
    const auto more = document.find("has_more");
    cursor = nextCursor == document.not_found() || (more != document.not_found() && more->second.data() == "false")
                 ? std::string()
                 : nextCursor->second.data();
    return listed;
}

std::shared_ptr<CloudDriveEntity> DropboxDrive::GetEntityById(const std::string& id, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    if (id == "root")
        return GetRootFolder();
    if (id.empty()) {
        result = CloudCallFailed;
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> hold(requestLock_);
    request_->Prepare(APIBase() + "/2/files/get_metadata", "");
    std::string response;
    const std::string argument = DropboxJSON::BuildArgJSON(id);
    const int code = PerformRequest(response, &argument, Headers(true));
    if (code != CURLE_OK) {
        result = code == kTokenRejected ? CloudCallFailed : CloudResultFromCurl(static_cast<CURLcode>(code));
        return nullptr;
    }
    auto entity = DropboxJSON::ReadEntityJSON(response, "", &result);
    if (!entity)
        return nullptr;
    // Dropbox metadata names no parent: the root's children are known, deeper ones cost a lookup.
    const std::u16string parentPath = DropboxParentPath(entity->path);
    if (parentPath == u"/")
        return DropboxJSON::ReadEntityJSON(response, "root", nullptr);
    const std::string parentArgument = DropboxJSON::BuildArgJSON(DraveneStringUtilities::WideToUTF8(parentPath));
    std::string parentResponse;
    if (PerformRequest(parentResponse, &parentArgument, Headers(true)) == CURLE_OK) {
        if (auto parent = DropboxJSON::ReadEntityJSON(parentResponse, "", nullptr))
            return DropboxJSON::ReadEntityJSON(response, parent->id, nullptr);
    }
    return entity;
}

std::shared_ptr<CloudDriveEntity> DropboxDrive::GetEntityByPath(const std::u16string& path, CloudCallResult* status)
{
    const std::u16string trimmed = DropboxTrimmed(path);
    if (trimmed.empty() || trimmed == u"/") {
        if (status)
            *status = CloudCallSuccess;
        return GetRootFolder();
    }
    return GetEntityById(DraveneStringUtilities::WideToUTF8(trimmed), status);
}

bool DropboxDrive::Rename(const std::u16string& from, const std::u16string& to)
{
    const std::string argument = DropboxJSON::MoveArgJSON(DraveneStringUtilities::WideToUTF8(DropboxTrimmed(from)),
                                                          DraveneStringUtilities::WideToUTF8(DropboxTrimmed(to)));
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(APIBase() + "/2/files/move_v2", "");
        if (PerformRequest(response, &argument, Headers(true)) != CURLE_OK)
            return false;
    }
    return DropboxJSON::ReadMetaJSON(response, DraveneStringUtilities::WideToUTF8(DropboxParentPath(to)), true) !=
           nullptr;
}

bool DropboxDrive::DeleteFile(const std::string& id)
{
    // The root's path is the empty string: deleting it would empty the whole account.
    const std::u16string asPath = DropboxTrimmed(DraveneStringUtilities::UTF8ToWide(id));
    if (id.empty() || id == "root" || asPath == u"/")
        return false;
    const std::string argument = DropboxJSON::BuildArgJSON(id);
    std::string response;
    {
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(APIBase() + "/2/files/delete_v2", "");
        if (PerformRequest(response, &argument, Headers(true)) != CURLE_OK)
            return false;
    }
    auto deleted = DropboxJSON::ReadMetaJSON(response, "", false);
    return deleted && (deleted->id == id || DVFileSystem::PathText::Compare(deleted->path, asPath) == 0);
}

boost::future<bool> DropboxDrive::DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                                CloudProgressFunction progress, std::shared_ptr<DVDataStreamOut> sink)
{
    if (fileId.empty() || fileId == "root")
        return boost::make_ready_future(false);
    auto request = std::make_shared<CloudDownloadRequest>();
    request->url = ContentBase() + "/2/files/download";
    request->headers = {{"Accept", "application/json"}, {"Dropbox-API-Arg", DropboxJSON::BuildArgJSON(fileId)}};
    request->credentials = credentials_;
    request->makeRefresher = [clientId = clientId_, clientSecret = clientSecret_] {
        return std::unique_ptr<IOAuthTokenRefresher>(new DropboxOAuthTokenRefresher(clientId, clientSecret));
    };
    request->first = first;
    request->last = last;
    request->progress = std::move(progress);
    request->sink = std::move(sink);
    request->report = statusCallback;
    request->operation = "DropboxDrive::DownloadBytes";
    return StartCloudDownload(std::move(request));
}

bool RegisterDropboxDrive()
{
    return RegisterCloudDriveCreator(CloudDropbox, [](std::shared_ptr<CloudDriveCredentials> credentials,
                                                      const std::string& clientId, const std::string& clientSecret,
                                                      const std::string& redirect) -> std::shared_ptr<CloudDrive> {
        return std::make_shared<DropboxDrive>(std::move(credentials), clientId, clientSecret, redirect);
    });
}
