// A storage location in a folder of a cloud drive, with the drive client that reaches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CloudDrive;
class CloudDriveCredentials;

namespace DraveneMIMEEngineCommon {

class StorageLocation;

// The loopback address where the OAuth sign-in of every drive client returns.
extern const char* const kOAuthRedirectAddress;

// Provider 1 Google Drive, 2 Dropbox, 3 OneDrive, 4 pCloud; empty for any other number, or when
// the provider's client is not registered. The account key names the account's tokens in secure
// storage; the folder path is the folder's text on the drive.
std::shared_ptr<StorageLocation> CreateCloudDrive(int provider, const std::string& accountKey,
                                                  const std::u16string& folderPath, uint64_t maxSize, int priority,
                                                  int status, const std::string& locationId, uint64_t flags);

// The registered client of provider 1 to 4 over the account's credentials, with that provider's
// OAuth client settings and the loopback redirect address; empty when there is none.
std::shared_ptr<CloudDrive> CreateCloudDriveClient(int provider, const std::string& accountKey);
// The same over credentials the caller holds (a new sign-in's).
std::shared_ptr<CloudDrive> CreateCloudDriveClient(int provider, std::shared_ptr<CloudDriveCredentials> credentials);

}  // namespace DraveneMIMEEngineCommon
