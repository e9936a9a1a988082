#include "streams/fs/CloudDrive.h"

#include <deque>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/types/TokenPair.h"
#include "streams/fs/PathText.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"

namespace {

// "/a/b/" and "/a/b" name the same folder.
std::u16string WithoutTrailingSeparators(std::u16string path)
{
    while (path.size() > 1 && DVFileSystem::PathText::IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::u16string LastComponent(const std::u16string& path)
{
    size_t i = path.size();
    while (i > 0 && !DVFileSystem::PathText::IsSeparator(path[i - 1]))
        --i;
    return path.substr(i);
}

boost::future<bool> ReadyCloudFuture(bool value)
{
    return boost::make_ready_future(value);
}

std::string StoredTokenPair(const std::string& accessToken, const std::string& refreshToken)
{
    return std::to_string(accessToken.size()) + "|" + accessToken + "|" + std::to_string(refreshToken.size()) + "|" +
           refreshToken;
}

}  // namespace

CloudDriveCredentials::CloudDriveCredentials(std::string key) : accountKey(std::move(key))
{
    if (accountKey.empty())
        return;
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    if (!keychain)
        return;
    std::string lookupKey = accountKey;
    std::string stored;
    try {
        if (keychain->GetValue(lookupKey, stored, nullptr, false, false, nullptr, nullptr) != 0 ||
            stored.find('|') == std::string::npos)
            return;
        std::string first, second;
        DraveneCommon::ParseTokenPair(stored, first, second);
        accessToken = std::move(first);
        refreshToken = std::move(second);
    } catch (...) {
        // A damaged stored value reads as no tokens: the account signs in again.
        accessToken.clear();
        refreshToken.clear();
    }
}

CloudDriveCredentials::CloudDriveCredentials(int32_t providerType, const std::string& userName)
    : serviceName(ServiceNameOf(providerType))
{
    accountKey = DraveneMIMEEngineCommon::JoinAndEncodeBase64(serviceName, userName);
}

std::string CloudDriveCredentials::ServiceNameOf(int32_t providerType)
{
    return std::string(DraveneMIMEEngineCommon::SecureStorageServices::kCloudLogin) + "." +
           std::to_string(providerType);
}

std::string CloudDriveCredentials::GetAccessToken() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return accessToken;
}

std::string CloudDriveCredentials::GetRefreshToken() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return refreshToken;
}

std::string CloudDriveCredentials::GetAccountKey() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return accountKey;
}

void CloudDriveCredentials::SetAccessToken(std::string token)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    accessToken = std::move(token);
}

bool CloudDriveCredentials::SaveUserTokenCredentials(const std::string& newAccessToken,
                                                     const std::string& newRefreshToken)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    accessToken = newAccessToken;
    refreshToken = newRefreshToken;
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    if (!keychain || accountKey.empty()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CloudDriveCredentials::SaveUserTokenCredentials : no keychain\n");
        return false;
    }
    if (keychain->SetValue(accountKey, StoredTokenPair(accessToken, refreshToken)) != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CloudDriveCredentials::SaveUserTokenCredentials : the keychain refused the tokens\n");
        return false;
    }
    return true;
}

CloudDrive::CloudDrive(int32_t providerType, std::shared_ptr<CloudDriveCredentials> credentials, std::string clientId,
                       std::string clientSecret, std::string redirectURI)
    : providerType_(providerType),
      credentials_(std::move(credentials)),
      clientId_(std::move(clientId)),
      clientSecret_(std::move(clientSecret)),
      redirectURI_(std::move(redirectURI))
{
}

CloudDrive::~CloudDrive() = default;

bool CloudDrive::GetEntityByPathComponents(const std::u16string& folderPath)
{
    std::deque<std::string> missing;
    std::u16string current = WithoutTrailingSeparators(folderPath);
    std::shared_ptr<CloudDriveEntity> found;
    for (;;) {
        CloudCallResult status = CloudCallSuccess;
        found = GetEntityByPath(current, &status);
        if (found)
            break;
        // A drive may say of a deeper path that a folder above it is missing: made all the same.
        if (status != CloudCallNotFound && status != CloudCallParentMissing)
            return false;
        // Even the root is missing: there is nothing to create the path in.
        if (current.empty() || current == u"/")
            return false;
        missing.push_front(DraveneStringUtilities::WideToUTF8(LastComponent(current)));
        current = WithoutTrailingSeparators(DVFileSystem::PathText::Parent(current));
        if (current.empty())
            current.assign(1, u'/');
    }
    auto folder = std::dynamic_pointer_cast<CloudDriveFolder>(found);
    for (const auto& name : missing) {
        if (!folder)
            break;
        folder = CreateFolder(folder, name);
    }
    return folder != nullptr;
}

bool CloudDrive::CreateFolderTree(const std::u16string& folderPath)
{
    return GetEntityByPathComponents(folderPath);
}

void CloudDrive::ClearCache() {}

std::shared_ptr<CloudDriveFile> CloudDrive::UploadFile(const std::string&, const std::shared_ptr<CloudDriveEntity>&,
                                                       const std::string&, const std::string&,
                                                       std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>,
                                                       CloudProgressFunction)
{
    return nullptr;
}

std::shared_ptr<CloudDriveFile> CloudDrive::CreateFile(const std::shared_ptr<CloudDriveEntity>& parent,
                                                       const std::string& name, const std::string& mimeType,
                                                       std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                                       CloudProgressFunction progress)
{
    return UploadFile("", parent, name, mimeType, std::move(data), std::move(progress));
}

std::shared_ptr<CloudDriveFile> CloudDrive::UploadLocalFile(const std::shared_ptr<CloudDriveFile>& file,
                                                            std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                                            CloudProgressFunction progress)
{
    if (!file)
        return nullptr;
    std::u16string parentPath = DVFileSystem::PathText::Parent(file->path);
    if (parentPath.empty())
        parentPath.assign(1, u'/');
    auto folder = std::make_shared<CloudDriveFolder>(
        file->parentId, "", DraveneStringUtilities::WideToUTF8(LastComponent(WithoutTrailingSeparators(parentPath))),
        parentPath);
    return UploadFile(file->id, folder, file->name, file->mimeType, std::move(data), std::move(progress));
}

CloudUploadSession CloudDrive::InitializeUpload(const std::string&, const std::shared_ptr<CloudDriveEntity>&,
                                                const std::string&, const std::string&)
{
    return {};
}

boost::future<bool> CloudDrive::AppendUpload(const CloudUploadSession&, uint64_t,
                                             std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>,
                                             CloudProgressFunction)
{
    return ReadyCloudFuture(false);
}

std::shared_ptr<CloudDriveFile> CloudDrive::FinishUpload(const CloudUploadSession&, uint64_t,
                                                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>,
                                                         CloudProgressFunction)
{
    return nullptr;
}

boost::future<bool> CloudDrive::DownloadBytes(const std::string&, uint64_t, uint64_t, CloudProgressFunction,
                                              std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut>)
{
    return ReadyCloudFuture(false);
}
