#include "assets/factories/StoreFactories.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/uuid/string_generator.hpp>

#include "assets/AssetStoreBase.h"
#include "assets/OAuthTokenRefresher.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "core/text/CodePageRegistry.h"
#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

const char* const kMicrosoftEWSScope =
    "https:%2f%2foutlook.office.com%2fEWS.AccessAsUser.All%20openid%20email%20offline_access";
const char* const kMicrosoftIMAPScope =
    "https:%2f%2foutlook.office.com%2fIMAP.AccessAsUser.All%20openid%20email%20offline_access";

namespace {

bool IsAppleMailKind(int sourceType)
{
    return sourceType == StoreTypeAppleMailEnvelopeIndex || sourceType == StoreTypeAppleMailArchive ||
           sourceType == StoreTypeAppleMailFolders || sourceType == StoreTypeAppleMailFolders2;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the hyphenated 36-character form, nothing before or after it.
boost::uuids::uuid ReadArchiveId(const std::string& key)
{
    if (key.size() != 36)
        throw boost::bad_lexical_cast();
    for (size_t i = 0; i < key.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? key[i] != '-' : !IsHexDigit(key[i]))
            throw boost::bad_lexical_cast();
    }
    return boost::uuids::string_generator()(key);
}

}  // namespace

int CreateSourceStore(int sourceType, const std::u16string& displayName, const std::string& key,
                      const LocationList& locations, const std::u16string& databasePath,
                      std::shared_ptr<AssetStoreBase>& store, int openMode, int codePage)
{
    // Every store lives under its first storage location; without one there is nothing to build.
    auto first = locations.empty() ? nullptr : std::dynamic_pointer_cast<StorageLocation>(locations.front());
    if (!first)
        return OperationFailed;
    SourceStoreArguments arguments;
    const DVFileSystem::DVPath root = first->GetPath();
    arguments.firstLocationPath = root.path;
    if (root.traits && root.GetScheme() == DVFileSystem::File)
        arguments.storePath = root.path;

    if (openMode == 1 && IsAppleMailKind(sourceType)) {
        if (auto detect = FindAppleMailKindDetector()) {
            int detected = sourceType;
            const int result = detect(arguments.storePath, detected);
            if (result != 0)
                return result;
            sourceType = detected;
        }
    }
    if (!IsSourceStoreType(sourceType))
        return OperationFailed;
    if (sourceType == StoreTypeBackupArchive || sourceType == StoreTypeArchiveCollection)
        arguments.archiveId = ReadArchiveId(key);
    if ((sourceType == StoreTypePST || sourceType == StoreTypeOST) && codePage != 0)
        arguments.textEncoding = DraveneStringUtilities::EncodingForCodePage(codePage);

    auto creator = FindSourceStoreCreator(sourceType);
    if (!creator)
        return OperationFailed;
    arguments.sourceType = sourceType;
    arguments.displayName = displayName;
    arguments.databasePath = databasePath;
    arguments.locations = locations;
    arguments.openMode = openMode;
    auto built = creator(arguments);
    if (!built)
        return OperationFailed;
    store = std::move(built);
    return OperationSuccess;
}

int CreateServerStore(int sourceType, const std::u16string& displayName,
                      std::shared_ptr<ServerConfiguration> configuration, const std::u16string& databasePath,
                      std::shared_ptr<ServerAssetStoreBase>& store)
{
    std::shared_ptr<ServerAssetStoreBase> built;
    if (IsIMAPSourceType(sourceType) || IsEWSSourceType(sourceType)) {
        if (auto creator = FindServerStoreCreator(sourceType))
            built = creator(sourceType, displayName, configuration, databasePath);
    }
    if (!built) {
        DV_LOG(LogError, "%s ERROR: Unhandled type of server store: %d\n", sourceType);
        return OperationFailed;
    }
    if (configuration && configuration->AuthenticationType == AuthenticationOAuth2)
        built->SetTokenRefresher(CreateServerOAuthHandler(configuration));
    store = std::move(built);
    return OperationSuccess;
}

std::shared_ptr<IOAuthTokenRefresher> CreateServerOAuthHandler(std::shared_ptr<ServerConfiguration> configuration)
{
    if (!configuration)
        return {};
    const OAuthClientSettings settings = GetOAuthClientSettings();
    switch (configuration->ServerType) {
    case StoreTypeGMail:
        if (auto create = FindGMailRefresherCreator())
            return create(settings.google.clientId, settings.google.clientSecret);
        return {};
    case StoreTypeEWSOffice365:
    case StoreTypeEWSOutlookCom:
        if (auto create = FindMicrosoftRefresherCreator())
            return create(settings.microsoft.clientId, settings.microsoft.clientSecret, kMicrosoftEWSScope);
        return {};
    case StoreTypeOutlookComIMAP:
    case StoreTypeOffice365IMAP:
        if (auto create = FindMicrosoftRefresherCreator())
            return create(settings.microsoft.clientId, settings.microsoft.clientSecret, kMicrosoftIMAPScope);
        return {};
    default:
        return {};
    }
}

}  // namespace DraveneMIMEEngineCommon
