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

}  // namespace

CloudDriveCredentials::CloudDriveCredentials(std::string key) : accountKey_(std::move(key))
{
    if (accountKey_.empty())
        return;
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    if (!keychain)
        return;
    std::string lookupKey = accountKey_;
    std::string stored;
    try {
        if (keychain->GetValue(lookupKey, stored, nullptr, false, false, nullptr, nullptr) != 0 ||
            stored.find('|') == std::string::npos)
            return;
        std::string first, second;
        DraveneCommon::ParseTokenPair(stored, first, second);
        accessToken_ = std::move(first);
        refreshToken_ = std::move(second);
    } catch (...) {
        // A damaged stored value reads as no tokens: the account signs in again.
        accessToken_.clear();
        refreshToken_.clear();
    }
}

CloudDriveCredentials::CloudDriveCredentials(int32_t providerType, const std::string& userName)
    : serviceName_(ServiceNameOf(providerType))
{
    SetUserName(userName);
}

std::string CloudDriveCredentials::ServiceNameOf(int32_t providerType)
{
    return std::string(DraveneMIMEEngineCommon::SecureStorageServices::kCloudLogin) + "." +
           std::to_string(providerType);
}

std::string CloudDriveCredentials::SerializeTokens(const std::string& accessToken, const std::string& refreshToken)
{
    return std::to_string(accessToken.size()) + "|" + accessToken + "|" + std::to_string(refreshToken.size()) + "|" +
           refreshToken;
}

std::string CloudDriveCredentials::GetAccessToken() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return accessToken_;
}

std::string CloudDriveCredentials::GetRefreshToken() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return refreshToken_;
}

std::string CloudDriveCredentials::GetAccountKey() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return accountKey_;
}

std::string CloudDriveCredentials::GetServiceName() const
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return serviceName_;
}

std::string CloudDriveCredentials::GetAccountName() const
{
    const std::string key = GetAccountKey();
    if (key.empty())
        return {};
    std::string service;
    std::string account;
    try {
        DraveneMIMEEngineCommon::DecodeBase64AndSplit(key, service, account);
    } catch (...) {
        return {};
    }
    // An account id holding "|" reads only up to it, as the key is split at every bar.
    return account.substr(0, account.find('|'));
}

void CloudDriveCredentials::SetUserName(const std::string& accountId)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (accountId.empty()) {
        accountKey_.clear();
        return;
    }
    accountKey_ = DraveneMIMEEngineCommon::JoinAndEncodeBase64(serviceName_, accountId);
}

void CloudDriveCredentials::SetAccessToken(std::string token)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    accessToken_ = std::move(token);
}

void CloudDriveCredentials::SetTokens(std::string accessToken, std::string refreshToken)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    accessToken_ = std::move(accessToken);
    refreshToken_ = std::move(refreshToken);
}

bool CloudDriveCredentials::SaveUserTokenCredentials(const std::string& newAccessToken,
                                                     const std::string& newRefreshToken)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    accessToken_ = newAccessToken;
    refreshToken_ = newRefreshToken;
    if (accountKey_.empty()) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: CloudDriveCredentials::SaveUserTokenCredentials - Unexpected error, no user_name generated "
               "from cloud.\n");
        return false;
    }
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    if (!keychain) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CloudDriveCredentials::SaveUserTokenCredentials : no keychain\n");
        return false;
    }
    const std::string stored = SerializeTokens(accessToken_, refreshToken_);
    int answer = keychain->SetValue(accountKey_, stored);
    // An entry the keychain cannot overwrite is removed and written once more.
    if (answer == 2 && keychain->RemoveValue(accountKey_) == 0)
        answer = keychain->SetValue(accountKey_, stored);
    if (answer != 0) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: CloudDriveCredentials::SaveUserTokenCredentials - Unable to save user credentials.\n");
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
