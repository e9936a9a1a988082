#include "cloud/googledrive/GoogleDrive.h"

#include <algorithm>
#include <cctype>

#include "assets/factories/StoreCreatorRegistry.h"
#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "cloud/CloudResult.h"
#include "cloud/CredentialsRefresh.h"
#include "cloud/OAuthProviderHosts.h"
#include "cloud/OAuthTokenRefresherBase.h"
#include "cloud/googledrive/GoogleDriveMetadata.h"
#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/fs/PathText.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;
using boost::property_tree::ptree;

namespace {

constexpr char kGoogleEntryFields[] = "kind%2Cid%2Cname%2CmimeType%2Cparents%2Csize";
constexpr char kGoogleListFields[] = "kind%2CnextPageToken%2Cfiles(kind%2Cid%2Cname%2CmimeType)";

struct GoogleAnswer {
    CURLcode curl = CURLE_OK;
    long http = 0;
    std::string body;
    std::string headers;
};

std::u16string GoogleParentPath(const std::u16string& path)
{
    std::u16string parent = DVFileSystem::PathText::Parent(path);
    while (parent.size() > 1 && DVFileSystem::PathText::IsSeparator(parent.back()))
        parent.pop_back();
    return parent.empty() ? std::u16string(1, u'/') : parent;
}

std::u16string GoogleLastComponent(const std::u16string& path)
{
    size_t end = path.size();
    while (end > 1 && DVFileSystem::PathText::IsSeparator(path[end - 1]))
        --end;
    size_t begin = end;
    while (begin > 0 && !DVFileSystem::PathText::IsSeparator(path[begin - 1]))
        --begin;
    return path.substr(begin, end - begin);
}

std::u16string GoogleJoin(const std::u16string& parent, const std::string& name)
{
    std::u16string path = parent;
    if (path.empty() || !DVFileSystem::PathText::IsSeparator(path.back()))
        path += u'/';
    return path + DraveneStringUtilities::UTF8ToWide(name);
}

// A string literal of the Drive query language: a backslash before each quote and backslash.
std::string GoogleQueryLiteral(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string GoogleRetryAfter(const std::string& headers)
{
    std::string lower = headers;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.rfind("\nretry-after:");
    if (at == std::string::npos)
        return "";
    const size_t begin = headers.find_first_not_of(" \t", at + 13);
    const size_t end = headers.find_first_of("\r\n", begin);
    return begin == std::string::npos ? "" : headers.substr(begin, end - begin);
}

int GoogleErrorCode(const ptree& tree)
{
    try {
        return tree.get<int>("error.code", 200);
    } catch (const boost::property_tree::ptree_error&) {
        return 0;
    }
}

GoogleAnswer GoogleSend(CurlW& request, const std::string& token, const std::shared_ptr<DVDataReadable>& body)
{
    CurlHeaderPairs headers{{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
    if (body)
        headers.emplace_back("Content-Type", "application/json");
    auto bodyText = std::make_shared<std::string>();
    auto headerText = std::make_shared<std::string>();
    GoogleAnswer answer;
    answer.curl = request.Perform(std::make_shared<DVStringData>(bodyText), body, headers,
                                  std::make_shared<DVStringData>(headerText));
    if (request.Handle())
        curl_easy_getinfo(request.Handle().get(), CURLINFO_RESPONSE_CODE, &answer.http);
    answer.body = std::move(*bodyText);
    answer.headers = std::move(*headerText);
    return answer;
}

}  // namespace

GoogleDrive::GoogleDrive(std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId,
                         std::string clientSecret, std::string redirectURI)
    : CloudDrive(CloudGoogleDrive, std::move(credentials), std::move(clientId), std::move(clientSecret),
                 std::move(redirectURI)),
      request_(std::make_shared<CurlW>(APIBase() + "/drive/v3/about?fields=user", ""))
{
}

GoogleDrive::~GoogleDrive() = default;

std::string GoogleDrive::APIBase()
{
    return GetOAuthProviderHosts().googleAPI;
}

void GoogleDrive::Report(DVNetwork::OperationStatus status)
{
    if (statusCallback)
        statusCallback(status);
}

CloudCallResult GoogleDrive::PerformJSONCall(ptree& tree, std::shared_ptr<DVDataReadable> body)
{
    std::string token = credentials_->GetAccessToken();
    for (int attempt = 0;; ++attempt) {
        GoogleAnswer answer = GoogleSend(*request_, token, body);
        if (answer.curl != CURLE_OK) {
            if (answer.curl != CURLE_ABORTED_BY_CALLBACK)
                Report(DVNetwork::Unreachable);
            return CloudResultFromCurl(answer.curl);
        }
        const long http = answer.http ? answer.http : 200;
        // A busy or rate-limited service is a transient failure: the next run tries again.
        if (http == 429 || http == 503 || (http == 408 && answer.body.empty())) {
            DV_LOG(DraveneCommon::LogDiagnostic, "%s GoogleDrive::PerformJSONCall : HTTP %ld, Retry-After [%s]\n", http,
                   GoogleRetryAfter(answer.headers).c_str());
            Report(DVNetwork::Reachable);
            return CloudCallTimedOut;
        }
        if (answer.body.empty() && http != 401)
            return http >= 200 && http < 300 ? CloudCallSuccess : CloudCallFailed;
        ptree parsed;
        if (!answer.body.empty() && !TryParseCloudJSON(answer.body, parsed)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: PerformJSONCall : Error parsing the following JSON:\n%s\n",
                   answer.body.c_str());
            // A page of HTML from a proxy or an error page is no answer, least of all an empty one.
            return http >= 200 && http < 300 ? CloudCallSuccess : CloudCallFailed;
        }
        tree = std::move(parsed);
        const int errorCode = GoogleErrorCode(tree);
        if (errorCode != 401 && http != 401) {
            Report(DVNetwork::Reachable);
            return errorCode == 200 && http < 400 ? CloudCallSuccess : CloudCallFailed;
        }
        if (attempt > 0) {
            Report(DVNetwork::Reachable);
            return CloudCallUnauthorized;
        }
        if (RenewAccessToken(credentials_, clientId_, clientSecret_, token, statusCallback) != 0)
            return CloudCallUnauthorized;
        token = credentials_->GetAccessToken();
        if (body) {
            DVDataLock<DVDataReadable> hold(body);
            body->Seek_UnLocked(0, DVSeekBegin);
        }
    }
}

int GoogleDrive::RenewAccessToken(const std::shared_ptr<CloudDriveCredentials>& credentials, const std::string& clientId,
                                  const std::string& clientSecret, const std::string& rejectedToken,
                                  const std::function<void(DVNetwork::OperationStatus)>& report)
{
    GoogleDriveOAuthTokenRefresher refresher(clientId, clientSecret);
    return RenewCloudAccessToken(credentials, refresher, rejectedToken, report);
}

CloudCallResult GoogleDrive::Call(const std::string& url, const std::string& method, ptree& tree,
                                  std::shared_ptr<DVDataReadable> body)
{
    std::lock_guard<std::recursive_mutex> hold(requestLock_);
    request_->Prepare(url, method);
    return PerformJSONCall(tree, std::move(body));
}

bool GoogleDrive::GetQuota(uint64_t& usedBytes, uint64_t& limitBytes)
{
    ptree tree;
    if (Call(APIBase() + "/drive/v3/about?fields=storageQuota", "", tree) != CloudCallSuccess)
        return false;
    std::string error;
    if (GoogleDriveMetadata::ParseErrorResponse(tree, &error)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::GetQuota : %s\n", error.c_str());
        return false;
    }
    auto quota = tree.get_child_optional("storageQuota");
    if (!quota) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::GetQuota : storageQuota not found in response\n");
        return false;
    }
    auto number = [&](const char* key) -> uint64_t {
        const std::string text = quota->get<std::string>(key, "0");
        try {
            return text.empty() || text[0] == '-' ? 0 : std::stoull(text);
        } catch (const std::exception&) {
            return 0;
        }
    };
    usedBytes = number("usage");
    limitBytes = number("limit");
    return true;
}

std::shared_ptr<CloudDriveFolder> GoogleDrive::CachedFolder(const std::u16string& path)
{
    std::lock_guard<std::mutex> hold(cacheLock_);
    auto it = folderCache_.find(path);
    return it == folderCache_.end() ? nullptr : it->second;
}

void GoogleDrive::CacheFolder(const std::u16string& path, const std::shared_ptr<CloudDriveFolder>& folder)
{
    std::lock_guard<std::mutex> hold(cacheLock_);
    folderCache_[path] = folder;
}

void GoogleDrive::ClearCache()
{
    std::lock_guard<std::mutex> hold(cacheLock_);
    folderCache_.clear();
}

std::shared_ptr<CloudDriveFolder> GoogleDrive::GetRootFolder()
{
    if (auto cached = CachedFolder(u"/"))
        return cached;
    auto placeholder = std::make_shared<CloudDriveFolder>("root", "root", "", u"/");
    std::string rootId;
    std::string token;
    CloudCallResult status = CloudCallSuccess;
    auto listed = ListEntities("'root'%20in%20parents", placeholder, token, &status);
    if (status == CloudCallSuccess && !listed.empty()) {
        ptree tree;
        if (Call(APIBase() + "/drive/v3/files/" + listed.front()->id + "?fields=" + kGoogleEntryFields, "", tree) ==
                CloudCallSuccess &&
            !GoogleDriveMetadata::ParseErrorResponse(tree, nullptr))
            rootId = GoogleDriveMetadata::CreateEntityFromMetaInfo(tree, placeholder)->parentId;
    } else {
        ptree tree;
        if (Call(APIBase() + "/drive/v3/files/root?fields=" + kGoogleEntryFields, "", tree) == CloudCallSuccess) {
            if (!GoogleDriveMetadata::ParseErrorResponse(tree, nullptr)) {
                rootId = GoogleDriveMetadata::CreateEntityFromMetaInfo(tree, nullptr)->id;
            } else {
                std::string code = tree.get<std::string>("error.code", "");
                const std::string message = tree.get<std::string>("error.message", "");
                const size_t space = message.rfind(' ');
                if (code == "404" && space != std::string::npos && message.size() > space + 2) {
                    const std::string id = message.substr(space + 1, message.size() - space - 2);
                    if (message == "File not found: " + id + ".")
                        rootId = id;
                }
            }
        }
        if (rootId.empty())
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: GoogleDrive::GetRootFolder : failed to get root id via list or from error response.\n");
    }
    if (rootId.empty())
        return placeholder;
    auto root = std::make_shared<CloudDriveFolder>(rootId, rootId, "", u"/");
    CacheFolder(u"/", root);
    return root;
}

std::vector<std::shared_ptr<CloudDriveEntity>> GoogleDrive::ListEntities(const std::string& query,
                                                                         const std::shared_ptr<CloudDriveEntity>& parent,
                                                                         std::string& pageToken,
                                                                         CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    result = CloudCallSuccess;
    std::string url = APIBase() + "/drive/v3/files?q=" + query + "&fields=" + kGoogleListFields;
    if (!pageToken.empty())
        url += "&pageToken=" + DraveneStringUtilities::UrlEncode(pageToken);
    ptree tree;
    const CloudCallResult called = Call(url, "", tree);
    if (called != CloudCallSuccess) {
        result = called;
        return {};
    }
    std::string error;
    if (GoogleDriveMetadata::ParseErrorResponse(tree, &error)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::ListEntities : %s\n", error.c_str());
        result = GoogleErrorCode(tree) == 401 ? CloudCallUnauthorized : CloudCallFailed;
        return {};
    }
    std::vector<std::shared_ptr<CloudDriveEntity>> entries;
    auto files = tree.get_child_optional("files");
    if (!files)
        return entries;
    for (const auto& element : *files) {
        auto entry = GoogleDriveMetadata::CreateEntityFromMetaInfo(element.second, parent);
        if (GoogleDriveMetadata::IsUnusableEntryName(entry->name)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::ListEntities : skipped entry %s with an unusable name\n",
                   entry->id.c_str());
            continue;
        }
        entries.push_back(std::move(entry));
    }
    pageToken = tree.get<std::string>("nextPageToken", "");
    return entries;
}

std::vector<std::shared_ptr<CloudDriveEntity>> GoogleDrive::ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                         std::string& pageToken,
                                                                         CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    CloudCallResult& result = status ? *status : local;
    if (!folder) {
        result = CloudCallFailed;
        return {};
    }
    auto entries = ListEntities("'" + folder->id + "'%20in%20parents", folder, pageToken, &result);
    if (result != CloudCallSuccess)
        return {};
    for (const auto& entry : entries)
        if (auto sub = std::dynamic_pointer_cast<CloudDriveFolder>(entry))
            CacheFolder(sub->path, sub);
    return entries;
}

std::shared_ptr<CloudDriveEntity> GoogleDrive::GetEntityById(const std::string& id, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    return LookUpId(id, status ? *status : local, 0);
}

std::shared_ptr<CloudDriveEntity> GoogleDrive::LookUpId(const std::string& id, CloudCallResult& status, int depth)
{
    status = CloudCallSuccess;
    {
        std::lock_guard<std::mutex> hold(cacheLock_);
        for (const auto& [path, folder] : folderCache_)
            if (folder->id == id)
                return folder;
    }
    // A parents chain longer than any real drive (or a cycle) ends the walk.
    if (depth > kMaxPathDepth) {
        status = CloudCallFailed;
        return nullptr;
    }
    ptree tree;
    status = Call(APIBase() + "/drive/v3/files/" + id + "?fields=" + kGoogleEntryFields, "", tree);
    if (status != CloudCallSuccess)
        return nullptr;
    std::string error;
    if (GoogleDriveMetadata::ParseErrorResponse(tree, &error)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::GetEntityById : %s\n", error.c_str());
        status = CloudCallFailed;
        return nullptr;
    }
    std::shared_ptr<CloudDriveEntity> parent;
    auto parents = tree.get_child_optional("parents");
    if (parents && !parents->empty()) {
        const std::string parentId = parents->begin()->second.get_value<std::string>("");
        if (!parentId.empty() && parentId != id)
            parent = LookUpId(parentId, status, depth + 1);
    }
    return GoogleDriveMetadata::CreateEntityFromMetaInfo(tree, parent);
}

std::shared_ptr<CloudDriveEntity> GoogleDrive::GetEntityByPath(const std::u16string& path, CloudCallResult* status)
{
    CloudCallResult local = CloudCallSuccess;
    return LookUpPath(path, status ? *status : local, 0);
}

std::shared_ptr<CloudDriveEntity> GoogleDrive::LookUpPath(const std::u16string& path, CloudCallResult& status, int depth)
{
    status = CloudCallSuccess;
    if (path.empty() || path == u"/")
        return GetRootFolder();
    if (depth > kMaxPathDepth) {
        status = CloudCallFailed;
        return nullptr;
    }
    const std::u16string last = GoogleLastComponent(path);
    if (last == u".")
        return LookUpPath(GoogleParentPath(path), status, depth + 1);
    if (last == u"..")
        return LookUpPath(GoogleParentPath(GoogleParentPath(path)), status, depth + 1);
    if (auto cached = CachedFolder(path))
        return cached;
    auto parent = LookUpPath(GoogleParentPath(path), status, depth + 1);
    if (status != CloudCallSuccess)
        return nullptr;
    if (!parent) {
        status = CloudCallParentMissing;
        return nullptr;
    }
    const std::string name = DraveneStringUtilities::WideToUTF8(last);
    const std::string query = "'" + parent->id + "'%20in%20parents%20and%20name%20=%20'" +
                              DraveneStringUtilities::UrlEncode(GoogleQueryLiteral(name)) + "'";
    std::string token;
    auto entries = ListEntities(query, parent, token, &status);
    if (status != CloudCallSuccess)
        return nullptr;
    if (entries.empty()) {
        status = CloudCallNotFound;
        return nullptr;
    }
    if (entries.size() > 1) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive : Multiple files of same name in path %s\n",
               DraveneStringUtilities::WideToUTF8(path).c_str());
        status = CloudCallAmbiguous;
        return nullptr;
    }
    if (auto folder = std::dynamic_pointer_cast<CloudDriveFolder>(entries.front())) {
        CacheFolder(path, folder);
        return folder;
    }
    return LookUpId(entries.front()->id, status, depth + 1);
}

std::shared_ptr<CloudDriveEntity> GoogleDrive::CreateDriveEntity(const std::shared_ptr<CloudDriveEntity>& parent,
                                                                 const std::string& name, const std::string& mimeType)
{
    auto body = std::make_shared<DVStringData>(
        std::make_shared<std::string>(GoogleDriveMetadata::BuildMetadataBody(name, mimeType, parent ? parent->id : "")));
    ptree tree;
    if (Call(APIBase() + "/drive/v3/files?fields=" + kGoogleEntryFields, "", tree, body) != CloudCallSuccess)
        return nullptr;
    std::string error;
    if (GoogleDriveMetadata::ParseErrorResponse(tree, &error)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::CreateDriveEntity : %s\n", error.c_str());
        return nullptr;
    }
    return GoogleDriveMetadata::CreateEntityFromMetaInfo(tree, parent);
}

std::shared_ptr<CloudDriveFolder> GoogleDrive::CreateFolder(const std::shared_ptr<CloudDriveEntity>& parent,
                                                            const std::string& name)
{
    if (!parent || GoogleDriveMetadata::IsUnusableEntryName(name))
        return nullptr;
    auto entry = CreateDriveEntity(parent, name, GoogleDriveMetadata::kFolderMimeType);
    if (!entry)
        return nullptr;
    auto folder = std::dynamic_pointer_cast<CloudDriveFolder>(entry);
    CacheFolder(GoogleJoin(parent->path, name), folder);
    return folder;
}

bool GoogleDrive::DeleteFile(const std::string& id)
{
    ptree tree;
    const CloudCallResult result = Call(APIBase() + "/drive/v3/files/" + id, "DELETE", tree);
    if (result != CloudCallSuccess) {
        Report(DVNetwork::Unreachable);
        return false;
    }
    std::string error;
    if (GoogleDriveMetadata::ParseErrorResponse(tree, &error)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::DeleteFile : %s\n", error.c_str());
        return false;
    }
    return true;
}

void GoogleDrive::PurgeCachedPaths(const std::u16string& oldPath)
{
    auto fold = [](std::u16string text) {
        for (auto& c : text)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return text;
    };
    const std::u16string needle = fold(oldPath);
    std::lock_guard<std::mutex> hold(cacheLock_);
    for (auto it = folderCache_.begin(); it != folderCache_.end();) {
        if (fold(it->first).find(needle) != std::u16string::npos)
            it = folderCache_.erase(it);
        else
            ++it;
    }
}

bool GoogleDrive::Rename(const std::u16string& from, const std::u16string& to)
{
    const std::u16string fromParent = GoogleParentPath(from);
    const std::u16string toParent = GoogleParentPath(to);
    CloudCallResult status = CloudCallSuccess;
    auto target = std::dynamic_pointer_cast<CloudDriveFolder>(GetEntityByPath(toParent, &status));
    if (status != CloudCallSuccess) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::Rename - Failed, unable to get the parent for new path\n");
        return false;
    }
    const std::u16string fromName = GoogleLastComponent(from);
    const std::u16string toName = GoogleLastComponent(to);
    const std::string newName = fromName != toName ? DraveneStringUtilities::WideToUTF8(toName) : std::string();
    if (!newName.empty() && GoogleDriveMetadata::IsUnusableEntryName(newName))
        return false;
    std::shared_ptr<CloudDriveEntity> source;
    if (fromParent != toParent) {
        source = GetEntityByPath(from, &status);
        if (status != CloudCallSuccess) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::Rename - Failed, unable to get the source file from path\n");
            return false;
        }
    } else if (target) {
        const std::string query = "'" + target->id + "'%20in%20parents%20and%20name%20=%20'" +
                                  DraveneStringUtilities::UrlEncode(
                                      GoogleQueryLiteral(DraveneStringUtilities::WideToUTF8(fromName))) +
                                  "'";
        std::string token;
        auto listed = ListEntities(query, target, token, &status);
        if (status != CloudCallSuccess) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: GoogleDrive::Rename - Failed, unable to get the source file from parent list\n");
            return false;
        }
        if (!listed.empty())
            source = listed.front();
    }
    PurgeCachedPaths(from);
    return source && target && UpdateMetaInfo(target, source, newName) != nullptr;
}

std::shared_ptr<CloudDriveEntity> GoogleDrive::UpdateMetaInfo(const std::shared_ptr<CloudDriveFolder>& newParent,
                                                              const std::shared_ptr<CloudDriveEntity>& source,
                                                              const std::string& newName)
{
    if (!newParent || !source)
        return nullptr;
    std::string url = APIBase() + "/drive/v3/files/" + source->id + "?fields=" + kGoogleEntryFields;
    if (source->parentId != newParent->id)
        url += "&addParents=" + newParent->id + "&removeParents=" + source->parentId;
    auto body = std::make_shared<DVStringData>(
        std::make_shared<std::string>(GoogleDriveMetadata::BuildMetadataBody(newName, "", "")));
    ptree tree;
    if (Call(url, "PATCH", tree, body) != CloudCallSuccess)
        return nullptr;
    std::string error;
    if (GoogleDriveMetadata::ParseErrorResponse(tree, &error)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: GoogleDrive::UpdateMetaInfo : %s\n", error.c_str());
        return nullptr;
    }
    return GoogleDriveMetadata::CreateEntityFromMetaInfo(tree, newParent);
}

bool RegisterGoogleDrive()
{
    return RegisterCloudDriveCreator(CloudGoogleDrive, [](std::shared_ptr<CloudDriveCredentials> credentials,
                                                          const std::string& clientId, const std::string& clientSecret,
                                                          const std::string& redirect) -> std::shared_ptr<CloudDrive> {
        return std::make_shared<GoogleDrive>(std::move(credentials), clientId, clientSecret, redirect);
    });
}
