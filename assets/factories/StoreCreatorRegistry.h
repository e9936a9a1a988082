// Where the store, drive-client and token-refresher libraries make their classes known to the
// factories. The factories live with the asset model and know no store library, so nothing here
// depends on them: each library registers its creators through an explicit call made at start-up
// by the application (and by tests). A kind whose creator is not registered builds nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "assets/AssetStore.h"
#include "core/text/TextEncodingInfo.h"

class CloudDrive;
class CloudDriveCredentials;

namespace DraveneMIMEEngineCommon {

class AssetStoreBase;
class IOAuthTokenRefresher;
class ServerAssetStoreBase;
class ServerConfiguration;

// Everything the source-store constructors take, worked out by CreateSourceStore; each creator
// passes on what its constructor needs.
struct SourceStoreArguments {
    // After the Apple Mail kind detection.
    int sourceType = 0;
    // The first location's local path text; empty for an FTP or cloud location.
    std::u16string storePath;
    // The first location's path text whatever its storage (the MAPI store takes it).
    std::u16string firstLocationPath;
    std::u16string displayName;
    std::u16string databasePath;
    LocationList locations;
    // The key read as a UUID, for the archive and archive-collection types.
    boost::uuids::uuid archiveId {};
    // The 8-bit text encoding of PST and OST files; empty for none.
    DraveneStringUtilities::TextEncodingRef textEncoding;
    int openMode = 0;
};

using SourceStoreCreator = std::function<std::shared_ptr<AssetStoreBase>(const SourceStoreArguments&)>;
using ServerStoreCreator = std::function<std::shared_ptr<ServerAssetStoreBase>(
    int sourceType, const std::u16string& displayName, std::shared_ptr<ServerConfiguration> configuration,
    const std::u16string& databasePath)>;
// Inspects an Apple Mail data folder: 0 with the kind found, or its non-zero error code.
using AppleMailKindDetector = std::function<int(const std::u16string& dataFolder, int& sourceType)>;
using CloudDriveCreator = std::function<std::shared_ptr<CloudDrive>(
    std::shared_ptr<CloudDriveCredentials> credentials, const std::string& clientId, const std::string& clientSecret,
    const std::string& redirectAddress)>;
using GMailRefresherCreator = std::function<std::shared_ptr<IOAuthTokenRefresher>(const std::string& clientId,
                                                                                  const std::string& clientSecret)>;
// The scope is URL-encoded, as the refresher sends it.
using MicrosoftRefresherCreator = std::function<std::shared_ptr<IOAuthTokenRefresher>(
    const std::string& clientId, const std::string& clientSecret, const std::string& scope)>;

// False, with nothing registered, for a type that builds no source store (server types included).
bool RegisterSourceStoreCreator(int sourceType, SourceStoreCreator creator);
// False, with nothing registered, for a type that is neither IMAP nor Exchange Web Services.
bool RegisterServerStoreCreator(int sourceType, ServerStoreCreator creator);
void RegisterAppleMailKindDetector(AppleMailKindDetector detector);
// False, with nothing registered, for a provider number other than 1 to 4.
bool RegisterCloudDriveCreator(int provider, CloudDriveCreator creator);
void RegisterOAuthRefresherCreators(GMailRefresherCreator gmail, MicrosoftRefresherCreator microsoft);
// Forgets every registration.
void ClearStoreCreatorRegistrations();

// The registered creator, or an empty function.
SourceStoreCreator FindSourceStoreCreator(int sourceType);
ServerStoreCreator FindServerStoreCreator(int sourceType);
AppleMailKindDetector FindAppleMailKindDetector();
CloudDriveCreator FindCloudDriveCreator(int provider);
GMailRefresherCreator FindGMailRefresherCreator();
MicrosoftRefresherCreator FindMicrosoftRefresherCreator();

// Whether a source type builds a source store at all.
bool IsSourceStoreType(int sourceType);

}  // namespace DraveneMIMEEngineCommon
