#include "assets/factories/CloudDriveFactory.h"

#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/PathTraits.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

// localhost, as the handlers rebuild every redirect on it: the provider sends the browser back
// to exactly this text.
const char* const kOAuthRedirectAddress = "http://localhost:50169/com.orvane.velmoor.oauth2redirect";

namespace {

const OAuthClientValues* ClientValuesOf(const OAuthClientSettings& settings, int provider)
{
    switch (provider) {
    case CloudGoogleDrive:
        return &settings.google;
    case CloudDropbox:
        return &settings.dropbox;
    case CloudOneDrive:
        return &settings.microsoft;
    case CloudPCloud:
        return &settings.pcloud;
    default:
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<CloudDrive> CreateCloudDriveClient(int provider, const std::string& accountKey)
{
    return CreateCloudDriveClient(provider, std::make_shared<CloudDriveCredentials>(accountKey));
}

std::shared_ptr<CloudDrive> CreateCloudDriveClient(int provider, std::shared_ptr<CloudDriveCredentials> credentials)
{
    const OAuthClientSettings settings = GetOAuthClientSettings();
    const OAuthClientValues* client = ClientValuesOf(settings, provider);
    if (!client)
        return {};
    auto create = FindCloudDriveCreator(provider);
    if (!create) {
        DV_LOG(LogError, "%s ERROR: CreateCloudDrive - no client for cloud provider %d\n", provider);
        return {};
    }
    return create(std::move(credentials), client->clientId, client->clientSecret, kOAuthRedirectAddress);
}

std::shared_ptr<StorageLocation> CreateCloudDrive(int provider, const std::string& accountKey,
                                                  const std::u16string& folderPath, uint64_t maxSize, int priority,
                                                  int status, const std::string& locationId, uint64_t flags)
{
    auto drive = CreateCloudDriveClient(provider, accountKey);
    if (!drive)
        return {};
    auto traits = std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive);
    return std::make_shared<StorageLocation>(DVFileSystem::DVPath(traits, folderPath), maxSize, priority, status,
                                             locationId, flags);
}

}  // namespace DraveneMIMEEngineCommon
