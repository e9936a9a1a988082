/*
 * Turns drive operations into Graph requests and the JSON answers into entities. Metadata requests
 * go through Call, which prepares the one shared request under the lock and leaves sending, token
 * renewal and the sorting of failures to PerformJSONCall. Later requests address items by id, so
 * an operation that starts from paths looks the items up first. DownloadBytes takes another way:
 * it fills a download request of its own, without the lock, and hands it to StartCloudDownload.
 */
#include "cloud/onedrive/OneDrive.h"

#include "assets/factories/StoreCreatorRegistry.h"
#include "cloud/CloudDownload.h"
#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "cloud/CloudResult.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/OAuthTokenRefresherBase.h"
#include "cloud/onedrive/OneDriveJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/fs/PathText.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;
using boost::property_tree::ptree;

namespace {

// Stops at one character, so "/" stays the root instead of turning into an empty path, while
// "/Backups//" becomes "/Backups".
std::u16string OneDriveTrimmed(std::u16string path)
{
    while (path.size() > 1 && DVFileSystem::PathText::IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::u16string OneDriveLastComponent(const std::u16string& path)
{
    // For "/Backups/a.vlm" the scan stops at 9 and yields "a.vlm". A path ending in a separator
    // yields an empty name, so the caller trims it first.
    size_t begin = path.size();
    while (begin > 0 && !DVFileSystem::PathText::IsSeparator(path[begin - 1]))
        --begin;
    return path.substr(begin);
}

}  // namespace

OneDrive::OneDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId, std::string clientSecret,
                   std::string redirectURI)
    : CloudDrive(CloudOneDrive, std::move(credentials), std::move(clientId), std::move(clientSecret),
                 std::move(redirectURI)),
      request_(std::make_shared<CurlW>(ServiceRoot(), ""))
{
}

OneDrive::~OneDrive() = default;

std::string OneDrive::ServiceRoot()
{
    return MicrosoftGraphBaseURL();
}

void OneDrive::Report(DVNetwork::OperationStatus status)
{
    if (statusCallback)
        statusCallback(status);
}

CloudCallResult OneDrive::PerformJSONCall(ptree& document, std::shared_ptr<DVDataReadable> body)
{
    // The body need not begin at position zero, so its place is noted before the first send; a
    // second send returns to it.
    const uint64_t bodyStart = CloudBodyPosition(body);
    std::string token = credentials_->GetAccessToken();
    CloudCallResult result = CloudCallSuccess;
    DVNetwork::OperationStatus report = DVNetwork::Reachable;
    std::string message;
    // At most two passes: the second runs only after a rejected token was renewed, and a second
    // rejection ends the loop.
    for (int attempt = 0;; ++attempt) {
        CurlHeaderPairs headers{{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
        if (body)
            headers.emplace_back("Content-Type", "application/json");
        // Nothing of a rejected answer may be left in the document if the next answer turns out to
        // be empty.
        document.clear();
        const CloudHttpAnswer answer = SendCloudRequest(*request_, headers, body);
        if (answer.curl != CURLE_OK) {
            result = CloudResultFromCurl(answer.curl);
            // A cancelled transfer says nothing about the connection, so it returns without
            // reporting a status.
            if (answer.curl == CURLE_ABORTED_BY_CALLBACK)
                return result;
            report = DVNetwork::Unreachable;
            break;
        }
        // An answer that carries no status code counts as 200, and its body decides the result.
        const long http = answer.http ? answer.http : 200;
        // A busy or rate-limited service is a passing failure: the next run tries again.
        if (IsCloudBusyStatus(http)) {
            LogCloudBusy("OneDrive::PerformJSONCall", http, answer.headers);
            result = CloudCallTimedOut;
            break;
        }
        // A DELETE is normally answered without a body, so an empty 2xx answer is a success with
        // an empty document. A caller that needs an item has to check for its id.
        if (answer.body.empty()) {
            Report(DVNetwork::Reachable);
            return http >= 200 && http < 300 ? CloudCallSuccess : http == 408 ? CloudCallTimedOut : CloudCallFailed;
        }
        if (!TryParseCloudJSON(answer.body, document)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: PerformJSONCall : Error parsing the following JSON:\n%s\n",
                   answer.body.c_str());
            // A proxy's page is no answer of the service, least of all an empty item.
            result = CloudCallFailed;
            message = "HTTP " + std::to_string(http) + ", no JSON";
            break;
        }
        // The error object is read before the status code because it tells more: "itemNotFound"
        // stays distinct, while a bare 4xx or 5xx becomes a general failure.
        result = OneDriveJSON::JSONError(document, message);
        if (result == CloudCallSuccess && http >= 400) {
            result = CloudCallFailed;
            message = "HTTP " + std::to_string(http);
        }
        // A 401 counts as a rejected token whatever other code the error object holds, except when
        // the item was not found.
        if (http == 401 && result != CloudCallNotFound)
            result = CloudCallUnauthorized;
        if (result != CloudCallUnauthorized)
            break;
        if (attempt > 0) {
            report = DVNetwork::AuthorizationFailed;
            break;
        }
        OneDriveOAuthTokenRefresher refresher(clientId_, clientSecret_);
        // The result 0 leads to the second pass, 4 is passed on as a network failure, and any
        // other value as a failed authorization.
        const int refreshed = RenewCloudAccessToken(credentials_, refresher, token, nullptr);
        if (refreshed != 0) {
            result = refreshed == 4 ? CloudCallNetworkFailure : CloudCallUnauthorized;
            report = refreshed == 4 ? DVNetwork::Unreachable : DVNetwork::AuthorizationFailed;
            break;
        }
        token = credentials_->GetAccessToken();
        // The first pass has consumed the body; without the rewind the second would send only what
        // was left of it.
        RewindCloudBody(body, bodyStart);
    }
    Report(report);
    // Only the general failure is logged here; a rejected token, a missing item or a timeout
    // reaches the caller through the result alone.
    if (result == CloudCallFailed)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::PerformJSONCall : Error - %s\n", message.c_str());
    return result;
}

CloudCallResult OneDrive::Call(const std::string& url, const std::string& method, ptree& document,
                               std::shared_ptr<DVDataReadable> body)
{
    // The lock spans both preparing and sending: another thread preparing the shared request in
    // between would redirect this call.
    std::lock_guard<std::recursive_mutex> hold(requestLock_);
    request_->Prepare(url, method);
    return PerformJSONCall(document, std::move(body));
}

bool OneDrive::GetQuota(uint64_t& usedBytes, uint64_t& limitBytes)
{
    ptree document;
    if (Call(ServiceRoot() + "/me/drive?select=quota", "", document) != CloudCallSuccess)
        return false;
    const auto quota = document.find("quota");
    if (quota == document.not_found()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::GetQuota : No quota in the answer\n");
        return false;
    }
    // A missing or non-numeric member counts as 0, so an incomplete quota object still gives a
    // successful call.
    const auto number = [&quota](const char* name) -> uint64_t {
        try {
            return quota->second.get<uint64_t>(name, 0);
        } catch (const boost::property_tree::ptree_error&) {
            return 0;
        }
    };
    usedBytes = number("used");
    limitBytes = number("total");
    return true;
}

std::shared_ptr<CloudDriveFolder> OneDrive::GetRootFolder()
{
    // The id "root" can stand in the place of an item id in the request URLs, so the root needs no
    // special case in listing or creating.
    return std::make_shared<CloudDriveFolder>("root", "root", "", u"/");
}

std::shared_ptr<CloudDriveFolder> OneDrive::CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                         const std::string& name)
{
    if (!parent || parent->id.empty() || name.empty())
        return nullptr;
    auto body = std::make_shared<DVStringData>(std::make_shared<std::string>(OneDriveJSON::FolderBody(name)));
    ptree document;
    if (Call(ServiceRoot() + "/me/drive/items/" + parent->id + "/children", "", document, body) != CloudCallSuccess)
        return nullptr;
    // The cast gives null when the answer describes something other than a folder.
    return std::dynamic_pointer_cast<CloudDriveFolder>(OneDriveJSON::EntityFromJSON(document));
}

std::vector<std::shared_ptr<CloudDriveEntity>> OneDrive::ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                      std::string& nextLink, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    // The reference lets every path below set a result, whether or not the caller asked for one.
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    std::string url;
    // The first call passes an empty link and a folder; later calls pass the link back, and the
    // folder is then ignored. The link is replaced only after a page was read, so a failed page
    // can be requested again with the same link.
    if (!nextLink.empty()) {
        // The link is sent with the account's token: it must stay on the service.
        if (nextLink.compare(0, ServiceRoot().size() + 1, ServiceRoot() + "/") != 0) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::ListEntities : Next page link is not on the service\n");
            result = CloudCallFailed;
            return {};
        }
        url = nextLink;
    } else if (folder && !folder->id.empty()) {
        url = ServiceRoot() + "/me/drive/items/" + folder->id + "/children";
    } else {
        result = CloudCallFailed;
        return {};
    }
    ptree document;
    result = Call(url, "", document);
    if (result != CloudCallSuccess)
        return {};
    const auto value = document.find("value");
    // An empty folder still has a "value" member, just without elements, so a missing one means
    // the answer is no listing.
    if (value == document.not_found()) {
        result = CloudCallFailed;
        return {};
    }
    std::vector<std::shared_ptr<CloudDriveEntity>> entries;
    // A property tree stores array elements under empty keys, so only the second half of each pair
    // matters.
    for (const auto& item : value->second)
        entries.push_back(OneDriveJSON::EntityFromJSON(item.second));
    // The member is looked up with find because get would split "@odata.nextLink" at the dot and
    // search for a nested member. Without the member the link becomes empty, which marks the last
    // page.
    const auto next = document.find("@odata.nextLink");
    nextLink = next == document.not_found() ? std::string() : next->second.data();
    return entries;
}

std::shared_ptr<CloudDriveEntity> OneDrive::GetEntityById(const std::string& id, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    if (id.empty()) {
        result = CloudCallFailed;
        return nullptr;
    }
    ptree document;
    result = Call(ServiceRoot() + "/me/drive/items/" + id, "", document);
    return result == CloudCallSuccess ? OneDriveJSON::EntityFromJSON(document) : nullptr;
}

std::shared_ptr<CloudDriveEntity> OneDrive::GetEntityByPath(const std::u16string& path, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    const std::u16string trimmed = OneDriveTrimmed(path);
    // The root is answered without a request, and the result stays a success.
    if (trimmed.empty() || trimmed == u"/")
        return GetRootFolder();
    ptree document;
    // The path follows "root:" with its separators escaped too, so "/Backups/a" is sent as
    // "root:%2FBackups%2Fa".
    result = Call(ServiceRoot() + "/me/drive/root:" + OneDriveJSON::EscapeRequestPath(trimmed), "", document);
    return result == CloudCallSuccess ? OneDriveJSON::EntityFromJSON(document) : nullptr;
}

bool OneDrive::Rename(const std::u16string& from, const std::u16string& to)
{
    // A null status only means that the reason of a failed lookup is dropped; the null entity
    // below still stops the rename.
    auto source = GetEntityByPath(from, nullptr);
    const std::u16string target = OneDriveTrimmed(to);
    std::u16string parentPath = DVFileSystem::PathText::Parent(target);
    // An empty parent path stands for the drive's root, whose lookup costs no request.
    auto parent = GetEntityByPath(parentPath.empty() ? std::u16string(u"/") : parentPath, nullptr);
    const std::string name = DraveneStringUtilities::WideToUTF8(OneDriveLastComponent(target));
    // A target of "/" has no last component, so its empty name is refused here.
    if (!source || !parent || source->id.empty() || parent->id.empty() || name.empty())
        return false;
    // The new name and the new parent go in one request, so a move with a rename cannot stop
    // halfway between the two.
    auto body = std::make_shared<DVStringData>(std::make_shared<std::string>(OneDriveJSON::MoveBody(name, parent->id)));
    ptree document;
    if (Call(ServiceRoot() + "/me/drive/items/" + source->id, "PATCH", document, body) != CloudCallSuccess)
        return false;
    // An empty 2xx answer also counts as a successful call, so the rename is confirmed only by an
    // item with an id.
    return !OneDriveJSON::EntityFromJSON(document)->id.empty();
}

bool OneDrive::DeleteFile(const std::string& id)
{
    // Deleting "root" would empty the whole drive.
    if (id.empty() || id == "root")
        return false;
    ptree document;
    // The usual answer has no body; PerformJSONCall takes an empty 2xx answer as success.
    return Call(ServiceRoot() + "/me/drive/items/" + id, "DELETE", document) == CloudCallSuccess;
}

boost::future<bool> OneDrive::DownloadBytes(const std::string& fileId, uint64_t first, uint64_t last,
                                            CloudProgressFunction progress, std::shared_ptr<DVDataStreamOut> sink)
{
    if (fileId.empty())
        return boost::make_ready_future(false);
    // The download gets everything it needs in this object and does not touch the shared request,
    // so a long transfer does not hold up metadata calls.
    auto request = std::make_shared<CloudDownloadRequest>();
    request->url = ServiceRoot() + "/me/drive/items/" + fileId + "/content";
    request->headers = {{"Accept", "application/json"}};
    request->credentials = credentials_;
    // The client id and secret are captured by value, so the function can still make a refresher
    // after this drive is gone.
    request->makeRefresher = [clientId = clientId_, clientSecret = clientSecret_] {
        return std::unique_ptr<IOAuthTokenRefresher>(new OneDriveOAuthTokenRefresher(clientId, clientSecret));
    };
    request->first = first;
    request->last = last;
    request->progress = std::move(progress);
    request->sink = std::move(sink);
    // The callback is taken as it is now; setting another one on the drive later does not affect
    // this download.
    request->report = statusCallback;
    request->operation = "OneDrive::DownloadBytes";
    return StartCloudDownload(std::move(request));
}

bool RegisterOneDrive()
{
    return RegisterCloudDriveCreator(CloudOneDrive, [](std::shared_ptr<CloudDriveCredentials> credentials,
                                                       const std::string& clientId, const std::string& clientSecret,
                                                       const std::string& redirect) -> std::shared_ptr<CloudDrive> {
        return std::make_shared<OneDrive>(std::move(credentials), clientId, clientSecret, redirect);
    });
}
