#include "assets/factories/StoreCreatorRegistry.h"

#include <map>
#include <mutex>

#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"

namespace DraveneMIMEEngineCommon {

namespace {

struct Registry {
    std::mutex lock;
    std::map<int, SourceStoreCreator> sourceStores;
    std::map<int, ServerStoreCreator> serverStores;
    AppleMailKindDetector appleMailDetector;
    std::map<int, CloudDriveCreator> cloudDrives;
    GMailRefresherCreator gmailRefresher;
    MicrosoftRefresherCreator microsoftRefresher;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

template <typename Map>
typename Map::mapped_type FindIn(const Map& map, int key)
{
    auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

}  // namespace

bool IsSourceStoreType(int sourceType)
{
    switch (sourceType) {
    case StoreTypeAppleMailEnvelopeIndex:
    case StoreTypeAppleMailArchive:
    case StoreTypeEntourageArchive:
    case StoreTypeThunderbird:
    case StoreTypePostbox:
    case StoreTypeMBOX:
    case StoreTypeEML:
    case StoreTypeOLM:
    case StoreTypeOLK2011:
    case StoreTypePST:
    case StoreTypeOutlookMAPI:
    case StoreTypeViewCache:
    case StoreTypeBackupArchive:
    case StoreTypeArchiveCollection:
    case StoreTypeOLK2015:
    case StoreTypeAppleMailFolders:
    case StoreTypeAppleMailFolders2:
    case StoreTypeOST:
        return true;
    default:
        return false;
    }
}

bool RegisterSourceStoreCreator(int sourceType, SourceStoreCreator creator)
{
    if (!IsSourceStoreType(sourceType))
        return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.sourceStores[sourceType] = std::move(creator);
    return true;
}

bool RegisterServerStoreCreator(int sourceType, ServerStoreCreator creator)
{
    if (!DraveneCommon::IsIMAPSourceType(sourceType) && !DraveneCommon::IsEWSSourceType(sourceType))
        return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.serverStores[sourceType] = std::move(creator);
    return true;
}

void RegisterAppleMailKindDetector(AppleMailKindDetector detector)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.appleMailDetector = std::move(detector);
}

bool RegisterCloudDriveCreator(int provider, CloudDriveCreator creator)
{
    if (provider < 1 || provider > 4)
        return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.cloudDrives[provider] = std::move(creator);
    return true;
}

void RegisterOAuthRefresherCreators(GMailRefresherCreator gmail, MicrosoftRefresherCreator microsoft)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.gmailRefresher = std::move(gmail);
    registry.microsoftRefresher = std::move(microsoft);
}

void ClearStoreCreatorRegistrations()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.sourceStores.clear();
    registry.serverStores.clear();
    registry.appleMailDetector = nullptr;
    registry.cloudDrives.clear();
    registry.gmailRefresher = nullptr;
    registry.microsoftRefresher = nullptr;
}

SourceStoreCreator FindSourceStoreCreator(int sourceType)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return FindIn(registry.sourceStores, sourceType);
}

ServerStoreCreator FindServerStoreCreator(int sourceType)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return FindIn(registry.serverStores, sourceType);
}

AppleMailKindDetector FindAppleMailKindDetector()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.appleMailDetector;
}

CloudDriveCreator FindCloudDriveCreator(int provider)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return FindIn(registry.cloudDrives, provider);
}

GMailRefresherCreator FindGMailRefresherCreator()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.gmailRefresher;
}

MicrosoftRefresherCreator FindMicrosoftRefresherCreator()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.microsoftRefresher;
}

}  // namespace DraveneMIMEEngineCommon
